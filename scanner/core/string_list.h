// StringList: an ordered, growable list of owned texts (rule lines, scan tokens, the output
// path list, exclusion patterns, the old path list).
#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/core/heap.h"

struct StringList {
    char** items = nullptr;  // the entries in order; slots at and beyond count are null
    uint32_t count = 0;
    uint32_t capacity = 0;
    Heap* heap = nullptr;
    // Entries are copied into an arena rather than one heap block each: a path list of millions
    // of entries then costs little more than its bytes. The arena goes with the list.
    Arena texts;
};

// Makes list empty with capacity max(capacityHint, 2). The list takes its memory from heap.
void create(StringList& list, Heap& heap, uint32_t capacityHint);
// Frees every entry and the slot array; the list is empty and unusable until created again.
void destroy(StringList& list);

// Stores a copy of text after the last entry and answers the new count.
uint32_t append(StringList& list, const char* text);
// The same for a text given by its bytes, which need not end with a zero byte.
uint32_t append(StringList& list, const char* text, size_t length);
// Stores a copy of text at index, moving the entries from index on one place up. An index at
// or beyond count appends. Answers 1 when the text went after the last entry, 0 otherwise.
int insertAt(StringList& list, const char* text, uint32_t index);
// Removes the entry at index (which must be below count); later entries move one place down.
void removeAt(StringList& list, uint32_t index);

// Makes into the owner of every text of from, which is destroyed; pointers to those texts stay
// valid for as long as into lives.
void adoptTexts(StringList& into, StringList& from);

// Cuts text in place at every occurrence of separator (a non-empty, case-sensitive text) and
// appends each non-empty piece in order. Nothing happens when text is null.
void splitText(StringList& list, char* text, const char* separator);
// The 1-based line number of every piece that splitText would append for the same text, in the
// same order, counting the empty pieces it drops; on the heap, with one slot to spare.
uint32_t* pieceLineNumbers(Heap& heap, const char* text, const char* separator);
