// One entry of a test fixture as it really is, whatever its name: what the tests of names that
// the ANSI code page cannot hold compare listed paths against.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

// What tells one entry from every other: its volume and file index.
struct EntryIdentity {
    uint32_t volume = 0;
    uint64_t index = 0;
};

inline bool operator==(const EntryIdentity& a, const EntryIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

inline bool operator<(const EntryIdentity& a, const EntryIdentity& b) {
    return std::tie(a.volume, a.index) < std::tie(b.volume, b.index);
}

struct RealEntry {
    std::string path;       // below the fixture's folder, real names in UTF-8 joined by "\"
    std::string shortName;  // the entry's short (8.3) name; empty when it has none
    bool folder = false;
    EntryIdentity identity;
};
