// The kinds of rule lines.
#include "scanner/core/rules.h"

namespace {

constexpr uint8_t bit(RuleKind kind) { return uint8_t(1u << unsigned(kind)); }

}  // namespace

RuleKinds classifyRuleLine(const char* line) {
    RuleKinds kinds;
    switch (line[0]) {
    case '\0':
    case ';':
        kinds.bits = bit(RuleKind::comment);
        return kinds;
    case '+':
        kinds.bits = bit(RuleKind::literal);
        break;
    case '*':
        kinds.bits = bit(RuleKind::flat);
        break;
    case '-':
        kinds.bits = bit(RuleKind::skip);
        break;
    case '!':
        kinds.bits = bit(RuleKind::exclusion);
        break;
    case '\\':
    case '.':
        kinds.bits = bit(RuleKind::tree);
        break;
    default:
        break;
    }
    if (line[1] == ':') kinds.bits |= bit(RuleKind::tree);
    if (kinds.bits == 0) kinds.bits = bit(RuleKind::ignored);
    return kinds;
}

void removeCommentLines(StringList& lines, uint32_t* lineNumbers) {
    // One compaction pass instead of a removal per comment, which would move every later line
    // each time; the lines that stay keep their order either way.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < lines.count; ++i) {
        char* line = lines.items[i];
        if (classifyRuleLine(line).has(RuleKind::comment)) continue;
        if (lineNumbers) lineNumbers[kept] = lineNumbers[i];
        lines.items[kept++] = line;
    }
    for (uint32_t i = kept; i < lines.count; ++i) lines.items[i] = nullptr;
    lines.count = kept;
}
