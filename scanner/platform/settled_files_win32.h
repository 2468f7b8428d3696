// Two file services of the scanner's platform on Win32 that work by path on files the caller holds
// no handle of: the settings file's copy, which the profile functions write, and the temporary
// files that earlier runs left.
#pragma once

namespace win32 {

// Flushes the file at path to disk: the profile functions' cache first (Windows may keep a
// written profile in memory), then the file's own buffers. 1 once its bytes are on disk.
int flushFileAt(const char* path);

// Removes the file at path only when no process holds it open: it is opened for deletion with no
// sharing at all, which fails while any other handle to it is open, and goes when that handle is
// closed. 1 when it was removed.
int deleteUnheldFile(const char* path);

}  // namespace win32
