#!/bin/sh
# Tells whether the modules of the programs depend on each other in a circle. A module is a
# header and its source (the same name in the same folder, either one alone too); module A
# depends on module B when either of A's files includes B's header. Prints every group of modules
# that reach each other and exits 1 when there is one; prints nothing and exits 0 otherwise.
#
#   scripts/module-cycles.sh [FOLDER...]     (default: the programs' folders)
set -eu
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- common scanner rule_checker console_launcher

find "$@" -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
    module=${file%.*}
    # A file that includes nothing still makes its module known.
    echo "$module $module"
    sed -n 's/^#include "\(.*\)\.h".*/\1/p' "$file" | while read -r included; do
        echo "$module $included"
    done
done | awk '
    # Tarjan: the groups of modules that reach each other (strongly connected components).
    function visit(v,    i, w) {
        index_[v] = next_; low[v] = next_; next_++
        stack[++top] = v; onStack[v] = 1
        for (i = 1; i <= edges[v]; i++) {
            w = edge[v, i]
            if (!(w in index_)) {
                visit(w)
                if (low[w] < low[v]) low[v] = low[w]
            } else if (onStack[w] && index_[w] < low[v]) {
                low[v] = index_[w]
            }
        }
        if (low[v] == index_[v]) {
            group = ""; size = 0
            do {
                w = stack[top--]; onStack[w] = 0
                group = group " " w; size++
            } while (w != v)
            if (size > 1) { print "circle:" group; circles++ }
        }
    }
    {
        if (!($1 in edges)) { edges[$1] = 0; order[++modules] = $1 }
        if ($1 != $2 && !(($1, $2) in seen)) {
            seen[$1, $2] = 1
            edge[$1, ++edges[$1]] = $2
        }
    }
    END {
        next_ = 0; top = 0; circles = 0
        for (m = 1; m <= modules; m++) if (!(order[m] in index_)) visit(order[m])
        exit circles > 0
    }'
