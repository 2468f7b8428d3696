// Removing the temporary files that killed runs left behind.
#include "scanner/core/temporary_leftovers.h"

#include <cstdio>
#include <cstring>

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool sameLetters(const char* text, const char* lowerCase, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lowerCase[i]) return false;
    }
    return true;
}

// The folder part of a path, without its last "\" (a drive's root keeps it: "C:\"), or "." for
// a bare name; "\" within a two-byte character is no separator. 0 when it does not fit.
bool folderOf(Platform& platform, const char* path, char (&folder)[textBufferSize]) {
    size_t length = std::strlen(path);
    size_t separator = length;
    for (size_t i = 0; i < length; ++i) {
        if (platform.isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < length) {
            ++i;
        } else if (path[i] == '\\') {
            separator = i;
        }
    }
    if (separator == length) {
        std::strcpy(folder, ".");
        return true;
    }
    size_t keep = separator == 0 || (separator == 2 && path[1] == ':') ? separator + 1 : separator;
    if (keep > maxTextLength) return false;
    std::memcpy(folder, path, keep);
    folder[keep] = '\0';
    return true;
}

void removeFrom(Platform& platform, const char* folder) {
    const char* between = folder[std::strlen(folder) - 1] == '\\' ? "" : "\\";
    char search[textBufferSize + 8];
    std::snprintf(search, sizeof search, "%s%smvs*.tmp", folder, between);
    FoundEntry entry;
    SearchToken token = platform.findFirst(search, entry);
    if (!token) return;
    do {
        if ((entry.attributes & attributeDirectory) || !isOwnTemporaryName(entry.name)) continue;
        char path[textBufferSize + 32];
        std::snprintf(path, sizeof path, "%s%s%s", folder, between, entry.name);
        if (!platform.deleteUnheldFile(path)) continue;
        char line[sizeof path + 96];
        std::snprintf(line, sizeof line, "mavrelScan: removed %s, which an earlier run left behind.\n", path);
        platform.debugOutput(line);
    } while (platform.findNext(token, entry));
    platform.findClose(token);
}

}  // namespace

bool isOwnTemporaryName(const char* name) {
    size_t length = std::strlen(name);
    if (length < 8 || length > 11 || !sameLetters(name, "mvs", 3) || !sameLetters(name + length - 4, ".tmp", 4))
        return false;
    for (size_t i = 3; i < length - 4; ++i) {
        if (!isHexDigit(name[i])) return false;
    }
    return true;
}

void removeTemporaryLeftovers(Platform& platform, const char* programFolder, const char* pathListPath) {
    removeFrom(platform, programFolder);
    char listFolder[textBufferSize];
    // A list in the program folder itself ("." as the current directory is that folder) was
    // swept with it.
    if (!folderOf(platform, pathListPath, listFolder) || std::strcmp(listFolder, ".") == 0 ||
        platform.compareNoCase(listFolder, programFolder) == 0)
        return;
    removeFrom(platform, listFolder);
}
