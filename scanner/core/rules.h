// The kinds of rule lines, decided in this one place: every stage that needs to know what a line
// of "ScanRule.ini" (or of rule text on the command line) is asks classifyRuleLine.
#pragma once

#include <cstdint>

#include "scanner/core/string_list.h"

// Where the rule lines of a run come from. Rule text on the command line keeps the whole old
// path list in front; the rule file keeps only its priority stock.
enum class RuleSource { RuleFile, CommandLine };

// What a line is, by its first characters (the README's table of line kinds):
//   comment    empty, or ";" first                 dropped before anything else looks
//   literal    "+" first                           the rest goes into the path list as it is
//   flat       "*" first                           the rest is a flat scan spec
//   tree       "\" or "." first, or ":" second     the whole line is a tree scan spec
//   skip       "-" first                           the rest is a folder tree scans do not enter
//   exclusion  "!" first                           the rest is a pattern of paths left out
//   ignored    anything else
enum class RuleKind : uint8_t { comment, literal, flat, tree, skip, exclusion, ignored };

// The kinds of one line. The second character decides a tree spec whatever the first one is, so
// a line such as "+:x" or "-:x" is of two kinds; every other line is of exactly one.
struct RuleKinds {
    uint8_t bits = 0;
    bool has(RuleKind kind) const { return (bits >> unsigned(kind)) & 1u; }
};

RuleKinds classifyRuleLine(const char* line);

// The text of line that a kind uses: the whole line for a tree spec, the rest behind the first
// character for the other kinds that carry text.
inline const char* ruleText(const char* line, RuleKind kind) { return kind == RuleKind::tree ? line : line + 1; }

// Cuts rule text into its lines and appends the non-empty ones in order. A line ends at
// every LF, and a CR right before that LF goes with it: files saved with CR LF and files saved
// with bare LF give the same lines, and no path, pattern or literal can hold an LF anyway. A CR
// without an LF behind it stays in its line. With lineNumbers, also answers the 1-based line of
// the text that each appended line is, as an editor numbers it (on the heap of lines). Nothing
// happens when text is null.
// With lineEnds, also tells how many lines ended in an LF without a CR, and the first of them.
struct RuleLineEnds {
    uint32_t bareLineFeeds = 0;
    uint32_t firstBareLineFeed = 0;  // its 1-based line number; 0 when there is none
};
void splitRuleText(StringList& lines, const char* text, uint32_t** lineNumbers = nullptr,
                   RuleLineEnds* lineEnds = nullptr);

// Drops the comment lines and keeps the others in order. Given lineNumbers, one number per line,
// it keeps the numbers of the lines that stay beside them, in the same order.
void removeCommentLines(StringList& lines, uint32_t* lineNumbers = nullptr);
