// Saving a profile file through a copy beside it.
#include "scanner/core/profile_rewrite.h"

#include <algorithm>
#include <cstring>

#include "scanner/core/fnv1a.h"

namespace {

// A settings file larger than this is no settings file the scanner wrote; it is kept as it is.
constexpr uint64_t largestProfile = 16 * 1024 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

struct Span {
    const char* at = nullptr;
    uint32_t length = 0;
};

Span trimmed(const char* at, uint32_t length) {
    while (length > 0 && isBlank(*at)) {
        ++at;
        --length;
    }
    while (length > 0 && isBlank(at[length - 1])) --length;
    return Span{at, length};
}

bool sameNoCase(Span a, const char* text) {
    size_t length = std::strlen(text);
    if (a.length != length) return false;
    for (uint32_t i = 0; i < a.length; ++i) {
        unsigned char x = static_cast<unsigned char>(a.at[i]), y = static_cast<unsigned char>(text[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// What a line of a profile file is, as every writer of the format keeps it: a section's name, a
// key's name and value, or some other text (a comment). Profile functions may rewrite a line's
// blanks and the blanks around "=", so a line is known by its trimmed name, letter case aside.
enum class LineKind : char { blank, section, key, other };

struct ProfileLine {
    LineKind kind = LineKind::blank;
    Span name;
    Span value;
};

ProfileLine parseLine(const char* at, uint32_t length) {
    ProfileLine line;
    Span body = trimmed(at, length);
    if (body.length == 0) return line;
    if (body.at[0] == '[') {
        const void* close = std::memchr(body.at + 1, ']', body.length - 1);
        uint32_t nameLength = close ? uint32_t(static_cast<const char*>(close) - (body.at + 1)) : body.length - 1;
        line.kind = LineKind::section;
        line.name = trimmed(body.at + 1, nameLength);
        return line;
    }
    if (const void* equals = std::memchr(body.at, '=', body.length)) {
        uint32_t nameLength = uint32_t(static_cast<const char*>(equals) - body.at);
        line.kind = LineKind::key;
        line.name = trimmed(body.at, nameLength);
        line.value = trimmed(body.at + nameLength + 1, body.length - nameLength - 1);
        return line;
    }
    line.kind = LineKind::other;
    line.name = body;
    return line;
}

// Calls visit(section, line) for every line of a profile text, with the name of the section the
// line lies in (empty before the first section).
template <typename Visit>
void forEachLine(const char* bytes, uint32_t size, Visit visit) {
    // A byte-order mark belongs to no line.
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        size -= 3;
    }
    Span section;
    uint32_t start = 0;
    while (start < size) {
        const void* newline = std::memchr(bytes + start, '\n', size - start);
        uint32_t end = newline ? uint32_t(static_cast<const char*>(newline) - bytes) : size;
        ProfileLine line = parseLine(bytes + start, end - start);
        if (line.kind == LineKind::section) section = line.name;
        visit(section, line);
        start = end + 1;
    }
}

uint64_t foldedHash(uint64_t hash, Span text) {
    for (uint32_t i = 0; i < text.length; ++i) {
        char c = text.at[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        hash = fnv1a64(hash, &c, 1);
    }
    return hash;
}

// What identifies a line of a file: its section, its kind and its name.
uint64_t lineIdentity(Span section, const ProfileLine& line) {
    char kind = char(line.kind);
    uint64_t hash = foldedHash(fnv1a64Start, section);
    hash = fnv1a64(hash, &kind, 1);
    return foldedHash(hash, line.name);
}

// The whole file at path, read into memory from heap: 1 with its bytes (none for an empty file),
// 0 when it is there but cannot be read whole; missing says that it is not there at all.
int readFileBytes(Platform& platform, Heap& heap, const char* path, char*& bytes, uint32_t& size, bool& missing) {
    bytes = nullptr;
    size = 0;
    missing = false;
    FileToken file = platform.openForReading(path);
    if (!file) {
        // A file that cannot be opened is missing only when it is not there either way.
        missing = !platform.pathExists(path);
        return missing ? 1 : 0;
    }
    uint64_t fileSize = 0;
    int whole = platform.fileSize(file, fileSize) && fileSize <= largestProfile;
    if (whole && fileSize > 0) {
        bytes = static_cast<char*>(tryAllocateZeroed(heap, size_t(fileSize) + 1));
        uint32_t done = 0;
        while (bytes && done < fileSize) {
            uint32_t got = platform.readBytes(file, bytes + done, uint32_t(fileSize) - done);
            if (got == 0) break;
            done += got;
        }
        whole = bytes && done == fileSize;
        size = done;
    }
    platform.closeFile(file);
    if (!whole && bytes) {
        release(heap, bytes);
        bytes = nullptr;
    }
    return whole;
}

// Whether the copy holds everything it must: every line ended (a cut file ends inside a line),
// every key the save wrote with its value, and every section, key and other line of the old file.
bool copyIsWhole(ProfileRewrite& save, const char* copy, uint32_t copySize) {
    if (copySize == 0 || copy[copySize - 1] != '\n') return false;
    for (uint32_t i = 0; i < save.keyCount; ++i) {
        const RewrittenKey& wanted = save.keys[i];
        Span value = trimmed(wanted.value, uint32_t(std::strlen(wanted.value)));
        bool found = false, same = false;
        forEachLine(copy, copySize, [&](Span section, const ProfileLine& line) {
            if (found || line.kind != LineKind::key || !sameNoCase(section, wanted.section) ||
                !sameNoCase(line.name, wanted.key))
                return;
            // The first line of a key is the one the profile functions read.
            found = true;
            same = line.value.length == value.length && std::memcmp(line.value.at, value.at, value.length) == 0;
        });
        if (!same) return false;
    }
    if (!save.oldBytes) return true;

    uint32_t lines = 1;
    for (uint32_t i = 0; i < copySize; ++i) lines += copy[i] == '\n';
    auto* identities = static_cast<uint64_t*>(tryAllocateZeroed(*save.heap, size_t(lines) * sizeof(uint64_t)));
    if (!identities) return false;
    uint32_t count = 0;
    forEachLine(copy, copySize, [&](Span section, const ProfileLine& line) {
        if (line.kind != LineKind::blank && count < lines) identities[count++] = lineIdentity(section, line);
    });
    std::sort(identities, identities + count);
    bool kept = true;
    forEachLine(save.oldBytes, save.oldSize, [&](Span section, const ProfileLine& line) {
        if (kept && line.kind != LineKind::blank)
            kept = std::binary_search(identities, identities + count, lineIdentity(section, line));
    });
    release(*save.heap, identities);
    return kept;
}

void giveUp(ProfileRewrite& save, RewriteTrouble trouble) {
    if (save.trouble == RewriteTrouble::none) save.trouble = trouble;
}

void endSave(ProfileRewrite& save) {
    if (save.copyPath[0]) save.platform->deleteFile(save.copyPath);
    save.copyPath[0] = '\0';
    if (save.oldBytes) release(*save.heap, save.oldBytes);
    save.oldBytes = nullptr;
}

}  // namespace

void beginProfileRewrite(ProfileRewrite& save, Platform& platform, Heap& heap, const char* path) {
    save.platform = &platform;
    save.heap = &heap;
    save.path = path;
    FileToken copy = platform.createTemporaryBeside(path, save.copyPath);
    if (!copy) {
        save.copyPath[0] = '\0';
        giveUp(save, RewriteTrouble::copyNotMade);
        return;
    }
    bool missing = false;
    if (!readFileBytes(platform, heap, path, save.oldBytes, save.oldSize, missing)) {
        giveUp(save, RewriteTrouble::oldUnreadable);
    } else if (save.oldSize > 0 && !platform.writeBytes(copy, save.oldBytes, save.oldSize)) {
        giveUp(save, RewriteTrouble::copyNotMade);
    }
    // The profile functions open the file themselves, and only once no one else holds it.
    platform.closeFile(copy);
}

void rewriteProfileKey(ProfileRewrite& save, const char* section, const char* key, const char* value) {
    if (save.trouble != RewriteTrouble::none) return;
    if (save.keyCount == maxRewrittenKeys || std::strlen(value) > maxTextLength ||
        !save.platform->writeProfileText(save.copyPath, section, key, value)) {
        giveUp(save, RewriteTrouble::keyNotWritten);
        return;
    }
    RewrittenKey& written = save.keys[save.keyCount++];
    written.section = section;
    written.key = key;
    std::memcpy(written.value, value, std::strlen(value) + 1);
}

RewriteTrouble finishProfileRewrite(ProfileRewrite& save) {
    Platform& platform = *save.platform;
    if (save.trouble == RewriteTrouble::none) {
        // The profile functions answer success on a full disk and leave the file cut: only
        // reading the copy back tells.
        char* copy = nullptr;
        uint32_t copySize = 0;
        bool missing = false;
        int read = readFileBytes(platform, *save.heap, save.copyPath, copy, copySize, missing);
        bool whole = read && !missing && copyIsWhole(save, copy, copySize);
        if (copy) release(*save.heap, copy);
        if (!whole) {
            giveUp(save, RewriteTrouble::copyNotWhole);
        } else if (!platform.flushFileAt(save.copyPath)) {
            giveUp(save, RewriteTrouble::notOnDisk);
        } else if (!platform.replaceFile(save.copyPath, save.path)) {
            giveUp(save, RewriteTrouble::notReplaced);
        } else {
            save.copyPath[0] = '\0';
        }
    }
    endSave(save);
    return save.trouble;
}

const char* rewriteTroubleText(RewriteTrouble trouble) {
    switch (trouble) {
        case RewriteTrouble::none: return "it was saved";
        case RewriteTrouble::oldUnreadable: return "the file is there but could not be read whole";
        case RewriteTrouble::copyNotMade: return "its new copy could not be made beside it";
        case RewriteTrouble::keyNotWritten: return "a key could not be written into its new copy";
        case RewriteTrouble::copyNotWhole: return "its new copy read back incomplete (a full disk?)";
        case RewriteTrouble::notOnDisk: return "its new copy could not be flushed to disk";
        case RewriteTrouble::notReplaced: return "its new copy could not take its place";
    }
    return "";
}
