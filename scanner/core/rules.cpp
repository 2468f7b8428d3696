// The kinds of rule lines.
#include "scanner/core/rules.h"

#include <cstddef>

namespace {

// Rule text is cut into separate strings, which are then filtered by what their first two
// characters say. Source line numbers travel in an array parallel to the list, so dropping a line
// has to shift both together. That pairing starts at index 0, so it holds only when the list was
// empty before the split.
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
    // The empty line has already returned, so index 1 is at worst the terminator. "+:x" ends up
    // with both literal and tree.
    if (line[1] == ':') kinds.bits |= bit(RuleKind::tree);
    if (kinds.bits == 0) kinds.bits = bit(RuleKind::ignored);
    return kinds;
}

void splitRuleText(StringList& lines, const char* text, uint32_t** lineNumbers, RuleLineEnds* lineEnds) {
    uint32_t* numbers = nullptr;
    if (lineNumbers) {
        size_t feeds = 0;
        for (const char* at = text; at && *at; ++at) feeds += *at == '\n';
        // There is at most one line more than there are feeds: "a\nb" has one feed, two lines and
        // three slots.
        numbers = static_cast<uint32_t*>(allocateZeroed(*lines.heap, (feeds + 2) * sizeof(uint32_t)));
        *lineNumbers = numbers;
    }
    if (!text) return;
    uint32_t first = lines.count;
    uint32_t line = 1;
    for (const char* start = text; *start; ++line) {
        const char* end = start;
        while (*end && *end != '\n') ++end;
        const char* next = *end ? end + 1 : end;
        if (*end && end > start && end[-1] == '\r') {
            // A line holding only CR LF becomes empty here and is not counted as a bare feed.
            --end;
        } else if (*end && lineEnds && lineEnds->bareLineFeeds++ == 0) {
            lineEnds->firstBareLineFeed = line;
        }
        // Empty lines still advance the number, so "a\n\nb" yields 1 and 3.
        if (end > start) {
            uint32_t count = append(lines, start, size_t(end - start));
            if (numbers) numbers[count - 1 - first] = line;
        }
        start = next;
    }
}

void removeCommentLines(StringList& lines, uint32_t* lineNumbers) {
    // One compaction pass instead of a removal per comment, which would move every later line
    // each time; the lines that stay keep their order either way.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < lines.count; ++i) {
        char* line = lines.items[i];
        if (classifyRuleLine(line).has(RuleKind::comment)) continue;
        if (lineNumbers) lineNumbers[kept] = lineNumbers[i];
        // kept never passes i, so no unread entry is overwritten.
        lines.items[kept++] = line;
    }
    for (uint32_t i = kept; i < lines.count; ++i) lines.items[i] = nullptr;
    lines.count = kept;
}
