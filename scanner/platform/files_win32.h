// Files on Win32: existence, reading, the temporary file and its replace, profile files.
#pragma once

#include "scanner/core/platform.h"

namespace win32 {

// See the Platform calls of the same names.
int pathExists(const char* path);
FileToken openForReading(const char* path);
int fileSize(FileToken file, uint64_t& size);
uint32_t readBytes(FileToken file, void* buffer, uint32_t size);
FileToken createTemporaryBeside(const char* targetPath, char* temporaryPath);
int writeBytes(FileToken file, const void* bytes, uint32_t size);
int flushFile(FileToken file);
void closeFile(FileToken file);
int replaceFile(const char* sourcePath, const char* targetPath);
int deleteFile(const char* path);
int profileInt(const char* file, const char* section, const char* key, int defaultValue);
uint32_t profileText(const char* file, const char* section, const char* key, const char* defaultValue, char* value,
                     uint32_t size);
int writeProfileText(const char* file, const char* section, const char* key, const char* value);
// The file at path on disk, a file the profile functions wrote included; removing a file only when
// no process holds it open.
int flushFileAt(const char* path);
int deleteUnheldFile(const char* path);

}  // namespace win32
