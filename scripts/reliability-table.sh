#!/bin/sh
# The reliability table from the counts that the last test command's runs left in build/*/reliability:
# the fault-injection sweep, the fuzz smoke runs and the hostile-input cases. Prints it as Markdown
# and writes it to build/reliability.md; with --update FILE, also puts it into FILE between the
# lines "<!-- reliability table -->" and "<!-- end of reliability table -->".
set -eu
cd "$(dirname "$0")/.."

counts=$(ls build/*/reliability/*.tsv 2>/dev/null || true)
if [ -z "$counts" ]; then
    echo "no counts in build/*/reliability: run scripts/test.sh first" >&2
    exit 1
fi

# Columns of a count line: group, kind, unit, tried, old list kept, complete new list, waited for
# mavrel, lost; "-" where a column says nothing for that kind. Lines of one kind are added up.
# shellcheck disable=SC2086
awk -F '\t' '
    function add(old, value) { return value == "-" ? old : (old == "" || old == "-" ? 0 : old) + value }
    {
        key = $1 "\t" $2
        if (!(key in unit)) { order[++kinds] = key; unit[key] = $3; tried[key] = 0; kept[key] = "-"; replaced[key] = "-"; waited[key] = "-"; lost[key] = 0 }
        tried[key] += $4; kept[key] = add(kept[key], $5); replaced[key] = add(replaced[key], $6)
        waited[key] = add(waited[key], $7); lost[key] += $8
    }
    END {
        title["fault"] = "fault injection: "; title["fuzz"] = "fuzzing: "; title["hostile"] = "hostile input under Wine: "
        print "| kind | tried | old list kept byte for byte | complete new list | waited for mavrel, as documented | lost |"
        print "|---|---:|---:|---:|---:|---:|"
        for (i = 1; i <= kinds; ++i) {
            key = order[i]; split(key, part, "\t")
            printf "| %s%s | %d %s | %s | %s | %s | %d |\n", title[part[1]], part[2], tried[key], unit[key], kept[key], replaced[key], waited[key], lost[key]
            total += lost[key]
        }
        printf "\nLost in all: %d.\n", total
    }' $counts > build/reliability.md

cat build/reliability.md
if [ "${1:-}" = "--update" ]; then
    file=$2
    awk -v table=build/reliability.md '
        /^<!-- end of reliability table -->/ { inside = 0 }
        !inside { print }
        /^<!-- reliability table -->/ { while ((getline line < table) > 0) print line; inside = 1 }
    ' "$file" > "$file.new"
    mv "$file.new" "$file"
fi
