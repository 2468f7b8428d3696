// The fixture of names that the ANSI code page cannot hold, entry by entry, as
// make_foreign_names.sh makes it on the Unix side and the in-memory world lays it out.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/common/real_entry.h"

struct ForeignName {
    const char* realPath;  // below the fixture, in UTF-8, components joined by "\"
    bool folder;
    // Its exact code page 932 bytes, or none when the code page cannot hold the name.
    const char* ansiName;
    // The short name the in-memory world gives it, where a test depends on it; Wine makes its own.
    const char* memoryShortName = nullptr;
};

// Best fit turns "café.txt" into "cafe.txt" and "Björk" into "Bjork", which exist as well;
// Korean and emoji become "?"; "¥" becomes the separator "\". The inner files of both folders
// have one name, so that only where a path leads tells them apart.
inline constexpr ForeignName foreignNames[] = {
    {"caf\u00E9.txt", false, nullptr},
    {"cafe.txt", false, "cafe.txt"},
    {"\uD55C\uAD6D\uC5B4.txt", false, nullptr},
    // Wine's short name of the emoji's file is the long name of another file, which that short
    // name therefore opens: the emoji's file has no short name of its own.
    {"\U0001F600.txt", false, nullptr, "__~~~Y1E.TXT"},
    {"__~~~Y1E.TXT", false, "__~~~Y1E.TXT"},
    {"\u65E5\u672C\u8A9E.txt", false, "\x93\xFA\x96\x7B\x8C\xEA.txt"},
    {"\u8868\u793A.txt", false, "\x95\x5C\x8E\xA6.txt"},  // a second byte 0x5C
    {"a\u00A5b.txt", false, nullptr},
    {"plain.txt", false, "plain.txt"},
    {"Bj\u00F6rk", true, nullptr},
    {"Bj\u00F6rk\\inner.txt", false, "inner.txt"},
    {"Bjork", true, "Bjork"},
    {"Bjork\\inner.txt", false, "inner.txt"},
    {"..\u00A5x", true, nullptr},
    {"..\u00A5x\\inner.txt", false, "inner.txt"},
    {"crowd", true, "crowd"},
};

// The folder "crowd" holds this many Korean names, whose short names collide under Wine.
constexpr int crowdSize = 20000;

inline std::string crowdName(int i) {
    char number[8];
    std::snprintf(number, sizeof number, "%05d", i);
    return std::string("\uD55C\uAD6D\uC5B4 ") + number + ".txt";
}

// The table's spelling of an entry that the code page can hold; none for the others.
inline const char* ansiNameOf(const std::string& realPath) {
    for (const ForeignName& entry : foreignNames) {
        if (realPath == entry.realPath) return entry.ansiName;
    }
    return nullptr;
}

inline std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

inline std::string parentOf(const std::string& realPath) {
    size_t slash = realPath.rfind('\\');
    return slash == std::string::npos ? "" : realPath.substr(0, slash);
}

// The real paths of the entries that a listing gives: those the code page holds, and those whose
// short name no other entry of their folder has as its long or short name. The rest are left out.
inline std::set<std::string> entriesToList(const std::vector<RealEntry>& real) {
    std::map<std::string, int> nameCounts;
    for (const RealEntry& entry : real) {
        const char* ansiName = ansiNameOf(entry.path);
        std::string longName = ansiName ? upperAscii(ansiName) : "";
        std::string shortName = upperAscii(entry.shortName);
        if (!longName.empty()) ++nameCounts[parentOf(entry.path) + "|" + longName];
        if (!shortName.empty() && shortName != longName) ++nameCounts[parentOf(entry.path) + "|" + shortName];
    }
    std::set<std::string> listed;
    for (const RealEntry& entry : real) {
        if (ansiNameOf(entry.path) ||
            (!entry.shortName.empty() && nameCounts[parentOf(entry.path) + "|" + upperAscii(entry.shortName)] == 1))
            listed.insert(entry.path);
    }
    return listed;
}
