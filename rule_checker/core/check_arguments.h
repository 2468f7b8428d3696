// The one split of the check's command line: its arguments, by the rules by which the C runtime
// splits a command line, and the rule text behind "--rules", untouched, as mavrelScan takes the
// text behind its program path. Both come from the same split, so an option and the rule text can
// never be found by two readings of the command line that disagree.
#pragma once

#include <cstddef>

// Splits text, the argument text of a command line (what follows the program path and the blank
// behind it), into arguments. Blanks and tabs outside double quotes end an argument. A double
// quote switches quoting on or off and is not part of the argument; inside quotes, two double
// quotes give one. Before a double quote, 2n backslashes give n backslashes and the quote does
// its work, 2n+1 give n backslashes and a double quote of the argument; other backslashes are
// themselves. For each argument in order, take(argument, length, rest) gets its text, zero-
// terminated in scratch (which must hold as many units as text, and one more), and rest, the
// text behind the argument as it was written; the split stops when take answers false.
//
// Units are UTF-16 units (or any units in which the ASCII characters are themselves): only
// blanks, tabs, double quotes and backslashes are looked at, so a text is split the same whatever
// the code page later makes of its other characters.
template <typename Unit, typename Take>
void splitArguments(const Unit* text, Unit* scratch, Take take) {
    const Unit* at = text;
    for (;;) {
        while (*at == Unit(' ') || *at == Unit('\t')) ++at;
        if (!*at) return;
        size_t length = 0;
        bool quoted = false;
        while (*at && (quoted || (*at != Unit(' ') && *at != Unit('\t')))) {
            if (*at == Unit('\\')) {
                size_t slashes = 0;
                while (at[slashes] == Unit('\\')) ++slashes;
                if (at[slashes] != Unit('"')) {
                    for (size_t i = 0; i < slashes; ++i) scratch[length++] = Unit('\\');
                    at += slashes;
                    continue;
                }
                for (size_t i = 0; i < slashes / 2; ++i) scratch[length++] = Unit('\\');
                at += slashes;
                if (slashes % 2 == 1) {
                    scratch[length++] = Unit('"');
                    ++at;
                }
                continue;
            }
            if (*at == Unit('"')) {
                if (quoted && at[1] == Unit('"')) {
                    scratch[length++] = Unit('"');
                    at += 2;
                    continue;
                }
                quoted = !quoted;
                ++at;
                continue;
            }
            scratch[length++] = *at++;
        }
        scratch[length] = Unit(0);
        if (!take(static_cast<const Unit*>(scratch), length, at)) return;
    }
}

// Splits the check's argument text: every argument before the first one that is "--rules" goes
// to argument(text, length), zero-terminated; the text behind that "--rules" and one blank or tab
// goes to rules(text) as it was written, quotes and all, and the split ends there. rules is not
// called when no argument is "--rules". So "--rules" comes last, and whatever follows it is rule
// text, even a "--" or another option.
template <typename Unit, typename Argument, typename Rules>
void splitCheckArguments(const Unit* text, Unit* scratch, Argument argument, Rules rules) {
    static const char rulesOption[] = "--rules";
    splitArguments(text, scratch, [&](const Unit* found, size_t length, const Unit* rest) {
        bool isRules = length == sizeof rulesOption - 1;
        for (size_t i = 0; isRules && i < length; ++i) isRules = found[i] == Unit(rulesOption[i]);
        if (!isRules) {
            argument(found, length);
            return true;
        }
        if (*rest == Unit(' ') || *rest == Unit('\t')) ++rest;
        rules(rest);
        return false;
    });
}
