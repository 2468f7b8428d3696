// Texts to numbers by their exact bytes.
#include "scanner/core/text_index.h"

#include "scanner/core/fnv1a.h"

namespace {

// Finds texts by hash with linear probing: a search starts at the hash's slot and steps on,
// wrapping round, until it meets an equal text or an empty slot. indexText grows the table before
// it would pass half full, so an empty slot is there to end each search. The slot count starts at
// a power of two and doubles, which lets mask stand in for a division.
constexpr uint32_t firstSlotCount = 64;

bool holds(const TextIndex::Slot& slot, const char* text, uint32_t length, uint32_t hash) {
    return slot.hash == hash && slot.length == length && std::memcmp(slot.text, text, length) == 0;
}

// Twice the slots, or the first ones; false when they cannot be had.
bool grow(Heap& heap, TextIndex& index) {
    uint32_t size = index.slots ? (index.mask + 1) * 2 : firstSlotCount;
    // Doubling 2^31 slots wraps to 0, which is refused here.
    if (size == 0 || size_t(size) > SIZE_MAX / sizeof(TextIndex::Slot)) return false;
    auto* slots = static_cast<TextIndex::Slot*>(tryAllocateZeroed(heap, size_t(size) * sizeof(TextIndex::Slot)));
    if (!slots) return false;
    for (uint32_t i = 0; index.slots && i <= index.mask; ++i) {
        const TextIndex::Slot& old = index.slots[i];
        if (!old.text) continue;
        // The stored hash places the entry without reading its text again: hash 100 sits at 36 of
        // 64 slots and at 100 of 128.
        uint32_t j = old.hash & (size - 1);
        while (slots[j].text) j = (j + 1) & (size - 1);
        slots[j] = old;
    }
    if (index.slots) release(heap, index.slots);
    index.slots = slots;
    index.mask = size - 1;
    return true;
}

}  // namespace

uint32_t findText(const TextIndex& index, const char* text, uint32_t length) {
    if (!index.slots) return notIndexed;
    uint32_t hash = fnv1a32(fnv1a32Start, text, length);
    for (uint32_t i = hash & index.mask;; i = (i + 1) & index.mask) {
        const TextIndex::Slot& slot = index.slots[i];
        if (!slot.text) return notIndexed;
        if (holds(slot, text, length, hash)) return slot.value;
    }
}

uint32_t* indexText(Heap& heap, TextIndex& index, const char* text, uint32_t length, uint32_t value, bool& added) {
    added = false;
    // With 64 slots, the 32nd text still fits and the 33rd doubles the table. Growing moves the
    // slots, so a pointer answered earlier is then no longer valid.
    if ((!index.slots || (index.used + 1) * 2 > index.mask + 1) && !grow(heap, index)) return nullptr;
    uint32_t hash = fnv1a32(fnv1a32Start, text, length);
    uint32_t i = hash & index.mask;
    for (; index.slots[i].text; i = (i + 1) & index.mask) {
        if (holds(index.slots[i], text, length, hash)) return &index.slots[i].value;
    }
    index.slots[i] = {text, length, hash, value};
    ++index.used;
    added = true;
    return &index.slots[i].value;
}

uint32_t addText(Heap& heap, TextIndex& index, const char* text, uint32_t value) {
    bool added = false;
    uint32_t* slot = indexText(heap, index, text, uint32_t(std::strlen(text)), value, added);
    // This call must not return, since slot is read next.
    if (!slot) heapExhausted(heap);
    return added ? notIndexed : *slot;
}

void releaseTextIndex(Heap& heap, TextIndex& index) {
    if (index.slots) release(heap, index.slots);
    index = TextIndex{};
}
