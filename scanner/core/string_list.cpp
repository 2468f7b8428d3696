// StringList: an ordered, growable list of owned texts.
#include "scanner/core/string_list.h"

#include <cstring>

namespace {

// Small lists (tokens, rule lines) stay small; long ones move to large blocks quickly.
constexpr size_t firstBlockSize = 1024;
constexpr size_t largestBlockSize = 1024 * 1024;

// The copy gets its own zero byte, so text may be a slice of a longer string. The slots hold
// pointers into the arena, so growing the slot array leaves the bytes in place.
char* storeText(StringList& list, const char* text, size_t length) {
    char* copy = arenaRoom(list.texts, length + 1);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The next occurrence of separator in text. Looking for its first byte keeps a long text with
// many separators linear, whatever the C library's strstr does with the rest of the text.
char* findSeparator(char* text, const char* separator, size_t separatorLength) {
    // strncmp stops at a zero byte, so a candidate near the end of text is not compared past it.
    for (char* candidate = std::strchr(text, separator[0]); candidate; candidate = std::strchr(candidate + 1, separator[0])) {
        if (std::strncmp(candidate, separator, separatorLength) == 0) return candidate;
    }
    return nullptr;
}

void growIfFull(StringList& list) {
    if (list.count < list.capacity) return;
    // The first test keeps the doubled count within 32 bits, the second keeps its size in bytes
    // within size_t.
    if (list.capacity > UINT32_MAX / 2 || size_t(list.capacity) * 2 > SIZE_MAX / sizeof(char*))
        heapExhausted(*list.heap);  // a list this long cannot be sized
    uint32_t grown = list.capacity * 2;
    list.items = static_cast<char**>(reallocateZeroed(*list.heap, list.items, size_t(grown) * sizeof(char*)));
    list.capacity = grown;
}

}  // namespace

void create(StringList& list, Heap& heap, uint32_t capacityHint) {
    list = StringList{};
    list.heap = &heap;
    list.texts = makeArena(heap, firstBlockSize, largestBlockSize);
    // At least 2, because growIfFull doubles the capacity and could never leave 0.
    list.capacity = capacityHint > 2 ? capacityHint : 2;
    list.items = static_cast<char**>(allocateZeroed(heap, size_t(list.capacity) * sizeof(char*)));
}

void destroy(StringList& list) {
    // A null heap marks a list that was never created or is already destroyed.
    if (!list.heap) return;
    releaseArena(list.texts);
    release(*list.heap, list.items);
    list = StringList{};
}

uint32_t append(StringList& list, const char* text, size_t length) {
    growIfFull(list);
    list.items[list.count] = storeText(list, text, length);
    return ++list.count;
}

uint32_t append(StringList& list, const char* text) {
    return append(list, text, std::strlen(text));
}

int insertAt(StringList& list, const char* text, uint32_t index) {
    if (index >= list.count) {
        append(list, text);
        return 1;
    }
    growIfFull(list);
    char* copy = storeText(list, text, std::strlen(text));
    // growIfFull has made sure of one more slot: with count 5 and index 2, slots 2 to 4 move to 3
    // to 5. The ranges overlap, hence memmove.
    std::memmove(list.items + index + 1, list.items + index, size_t(list.count - index) * sizeof(char*));
    list.items[index] = copy;
    ++list.count;
    return 0;
}

// With index at or beyond count, the unsigned count - index - 1 would wrap to a huge length.
void removeAt(StringList& list, uint32_t index) {
    // The text's bytes stay in their block until the list is destroyed.
    std::memmove(list.items + index, list.items + index + 1, size_t(list.count - index - 1) * sizeof(char*));
    --list.count;
    list.items[list.count] = nullptr;
}

void adoptTexts(StringList& into, StringList& from) {
    // The arena must change hands before destroy, which would otherwise free the texts. The
    // entries and count of into stay as they are.
    adoptArena(into.texts, from.texts);
    destroy(from);
}

void splitText(StringList& list, char* text, const char* separator) {
    if (!text) return;
    size_t separatorLength = std::strlen(separator);
    char* rest = text;
    while (*rest) {
        char* found = findSeparator(rest, separator, separatorLength);
        if (!found) {
            append(list, rest);
            return;
        }
        *found = '\0';
        // For "a||b" cut at "|", found equals rest at the second bar, so the empty piece is
        // dropped and the list gets "a" and "b".
        if (found != rest) append(list, rest, size_t(found - rest));
        rest = found + separatorLength;
    }
}

// Must run before splitText, whose zero bytes would end the text after its first piece. One pass
// counts the pieces to size the array, the second fills it.
uint32_t* pieceLineNumbers(Heap& heap, const char* text, const char* separator) {
    size_t separatorLength = std::strlen(separator);
    size_t pieces = 0;
    for (const char* rest = text; rest && *rest;) {
        const char* found = findSeparator(const_cast<char*>(rest), separator, separatorLength);
        if (!found) {
            ++pieces;
            break;
        }
        if (found != rest) ++pieces;
        rest = found + separatorLength;
    }
    auto* numbers = static_cast<uint32_t*>(allocateZeroed(heap, (pieces + 1) * sizeof(uint32_t)));
    uint32_t line = 1;
    size_t piece = 0;
    // line rises at each separator, piece only at a non-empty piece: "a||b" cut at "|" gives 1 and
    // 3.
    for (const char* rest = text; rest && *rest; ++line) {
        const char* found = findSeparator(const_cast<char*>(rest), separator, separatorLength);
        if (!found) {
            numbers[piece++] = line;
            break;
        }
        if (found != rest) numbers[piece++] = line;
        rest = found + separatorLength;
    }
    return numbers;
}
