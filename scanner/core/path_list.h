// The path list file: the old list's priority stock merged into the new one, and the new list
// written, each path once and no excluded path, CR LF after every line.
#pragma once

#include <cstdint>

struct ScanRun;

// The old path list is read this many bytes at a time while only its leading lines are needed.
constexpr uint32_t oldListReadPiece = 64 * 1024;

// Brings the kept entries of the old path list into run.output at their old line numbers.
void mergePriorityStock(ScanRun& run);
// Collects the text behind every "!" rule line into run.exclusions.
void collectExclusions(ScanRun& run);
// Writes run.output to a new file beside the path list and puts it in the list's place only once
// every byte is on disk. On failure the old list stays as it was and run.pathListNotWritten is set.
void writePathList(ScanRun& run);
