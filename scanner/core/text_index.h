// Texts to numbers by their exact bytes, for texts that are already spelt one way each: the
// listing cache finds a stored listing by the path the walk spells, and the check of the rules
// finds folders, entries and lines by the keys it makes of them. The path set is not one of them:
// it compares letter case aside, as the platform's upper-casing decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scanner/core/heap.h"

// An open-addressing table of texts (by reference: a text must outlive the index), hashed with
// FNV-1a and kept at most half full.
struct TextIndex {
    struct Slot {
        const char* text;
        uint32_t length;
        uint32_t hash;
        uint32_t value;
    };
    Slot* slots = nullptr;
    uint32_t mask = 0;
    uint32_t used = 0;
};

constexpr uint32_t notIndexed = UINT32_MAX;

// The value of the text of length bytes, or notIndexed.
uint32_t findText(const TextIndex& index, const char* text, uint32_t length);
inline uint32_t findText(const TextIndex& index, const char* text) {
    return findText(index, text, uint32_t(std::strlen(text)));
}

// The value slot of the text of length bytes: a new one holding value (added is then true), or
// the one an equal text has. nullptr, with the index unchanged, when memory cannot be had.
uint32_t* indexText(Heap& heap, TextIndex& index, const char* text, uint32_t length, uint32_t value, bool& added);

// Records text with value unless an equal text is there; answers the value that one has, or
// notIndexed. Memory that cannot be had exhausts the heap.
uint32_t addText(Heap& heap, TextIndex& index, const char* text, uint32_t value);

void releaseTextIndex(Heap& heap, TextIndex& index);
