// Exact conversions between the ANSI code page and UTF-16, and the directory search that gives
// the core only names that lead back to the entry they were listed for.
#pragma once

#include <cstdint>

// Converts a zero-terminated UTF-16 text into ANSI bytes, into out of outSize bytes. 1 only when
// the bytes convert back into the very same UTF-16 text: no best-fit letter ("e" for "é"), no "?"
// for a character the code page lacks, no "\" for a "¥". 0 otherwise, or when it does not fit.
int exactAnsi(const wchar_t* wide, char* out, uint32_t outSize);

// The ANSI spelling of a zero-terminated UTF-16 text, in a zero-filled block of the process heap
// that the caller frees with HeapFree. exact tells whether it is the exact spelling; otherwise
// it is written with "?" for what the code page lacks, for showing only, never for looking up.
// None when there is no memory.
char* ansiCopyOf(const wchar_t* wide, bool& exact);

// A directory search that lists every entry whose name converts exactly by that name, and an
// entry whose name does not by its short name when that short name is its own: no other entry
// of the folder has it as its long or short name, letter case aside (a short name that two
// entries share may open the other one). Every other entry is left out, with one line on the
// debug output. The entry's name stays valid until the next step.
// The number of these rules in NameSpelling: a name stored under other rules may be spelt
// otherwise.
constexpr uint32_t exactNamesFormat = 1;
struct ExactSearch;
// A search may record the line on a left-out entry instead of telling it: a folder read on a
// helper thread has its lines told later, in the walk's order, through tellLeftOut. The recorder
// answers false when it has no room; the search then goes on and the reader knows.
using LeftOutRecorder = bool (*)(void* context, const char* line);
ExactSearch* startExactSearch(const char* searchText, const char*& name, uint32_t& attributes,
                              LeftOutRecorder recorder = nullptr, void* recorderContext = nullptr);
// Tells a recorded line on the debug output and counts the entry as left out.
void tellLeftOut(const char* line);
int nextExactEntry(ExactSearch* search, const char*& name, uint32_t& attributes);
void endExactSearch(ExactSearch* search);
// After nextExactEntry answered 0: 1 when the folder had no entry left, 0 when the search failed.
int exactSearchComplete(const ExactSearch* search);
// How many entries the searches of this process have left out so far.
uint32_t exactNamesLeftOut();
