// Builds a reproducible folder tree for the benchmark: the same seed and size always give the
// same names in the same folders, so runs on different days and machines walk the same tree.
//
//   generate_tree SEED ENTRIES FOLDER [ENTRIES_PER_FOLDER]
//
// FOLDER must not exist yet, or must hold a tree made with the same seed, size and density, which
// is then kept as it is. ENTRIES counts folders and files below FOLDER, FOLDER itself not
// included; about one entry in ENTRIES_PER_FOLDER (16) is a folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// SplitMix64: small, fast, and the same sequence on every platform.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t bound) { return uint32_t(next() % bound); }
};

// Folders of real drives are far from uniform: most hold a few entries, a few hold very many.
// Entries per folder and depth are drawn so that the tree has both and reaches several levels.
constexpr uint32_t defaultEntriesPerFolder = 16;
constexpr uint32_t deepestLevel = 9;

const char* const syllables[] = {"ka", "ri", "mo", "ten", "sa", "lu", "vor", "ne", "pa", "dex", "shi", "ro",
                                 "an", "mi", "tor", "be", "qui", "la", "zen", "fo", "ga", "nu", "wel", "ix"};
constexpr uint32_t syllableCount = sizeof syllables / sizeof syllables[0];

// Extensions the scanner's users look for most, and none; weighted toward text files.
const char* const extensions[] = {".txt", ".txt", ".exe", ".lnk", ".dll", "", ".txt", ".dll"};
constexpr uint32_t extensionCount = sizeof extensions / sizeof extensions[0];

// A word from a small vocabulary, so that the same names turn up in many folders.
std::string word(Random& random) {
    std::string text;
    uint32_t parts = 1 + random.below(3);
    for (uint32_t i = 0; i < parts; ++i) text += syllables[random.below(syllableCount)];
    return text;
}

void applyCase(Random& random, std::string& name) {
    switch (random.below(4)) {
    case 0:
        break;
    case 1:
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        break;
    case 2:
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        break;
    default:
        for (size_t i = 0; i < name.size(); i += 2) name[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
        break;
    }
}

std::string baseName(Random& random) {
    std::string name = word(random);
    if (random.below(3) == 0) name += (random.below(2) ? " " : "_") + word(random);
    if (random.below(4) == 0) name += std::to_string(random.below(100));
    applyCase(random, name);
    return name;
}

struct Folder {
    uint32_t parent;
    uint32_t depth;
    std::string path;
};

// A name not yet used in that folder, letter case aside: the file system under Windows programs
// treats names that differ only in case as one.
std::string uniqueName(std::unordered_set<std::string>& used, uint32_t folder, std::string name, const char* extension) {
    for (uint32_t attempt = 0;; ++attempt) {
        std::string candidate = attempt == 0 ? name + extension : name + "_" + std::to_string(attempt) + extension;
        std::string key = std::to_string(folder) + "/" + candidate;
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (used.insert(key).second) return candidate;
    }
}

bool sameTree(const std::string& markerPath, const std::string& expected) {
    FILE* marker = std::fopen(markerPath.c_str(), "r");
    if (!marker) return false;
    char line[128] = {};
    bool same = std::fgets(line, sizeof line, marker) && expected == line;
    std::fclose(marker);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: generate_tree SEED ENTRIES FOLDER [ENTRIES_PER_FOLDER]\n");
        return 2;
    }
    uint32_t entriesPerFolder = argc == 5 ? uint32_t(std::strtoul(argv[4], nullptr, 10)) : defaultEntriesPerFolder;
    if (entriesPerFolder < 1) {
        std::fprintf(stderr, "generate_tree: ENTRIES_PER_FOLDER must be at least 1\n");
        return 2;
    }
    uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    uint32_t entries = uint32_t(std::strtoul(argv[2], nullptr, 10));
    std::string root = argv[3];
    // The marker lies beside the tree, not in it, so that it is no entry of the walks.
    std::string markerPath = root + ".tree";
    // Trees of the usual density keep the marker they always had.
    std::string expected = "seed " + std::to_string(seed) + " entries " + std::to_string(entries) +
                           (entriesPerFolder == defaultEntriesPerFolder
                                ? std::string()
                                : " per folder " + std::to_string(entriesPerFolder)) +
                           "\n";
    if (sameTree(markerPath, expected)) return 0;
    if (access(root.c_str(), F_OK) == 0) {
        std::fprintf(stderr, "generate_tree: %s exists but is not that tree; remove it first\n", root.c_str());
        return 1;
    }
    if (mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return 1;
    }

    Random random{seed};
    std::unordered_set<std::string> used;
    used.reserve(size_t(entries) * 2);
    std::vector<Folder> folders;
    folders.push_back({0, 0, root});
    uint32_t folderCount = entries / entriesPerFolder + 1;

    uint32_t made = 0;
    for (uint32_t i = 1; i < folderCount && made < entries; ++i, ++made) {
        // A third of the folders go below one of the last few made, which builds deep branches; the
        // others go anywhere, which keeps the tree wide.
        uint32_t parent = random.below(3) == 0 ? i - 1 - random.below(i < 8 ? i : 8) : random.below(i);
        while (folders[parent].depth >= deepestLevel) parent = folders[parent].parent;
        std::string name = uniqueName(used, parent, baseName(random), "");
        folders.push_back({parent, folders[parent].depth + 1, folders[parent].path + "/" + name});
        if (mkdir(folders.back().path.c_str(), 0755) != 0) {
            std::perror(folders.back().path.c_str());
            return 1;
        }
    }
    for (; made < entries; ++made) {
        // Files crowd into some folders: a quarter of them go to the first few folders.
        uint32_t folder = random.below(4) == 0 ? random.below(uint32_t(folders.size() < 64 ? folders.size() : 64))
                                                : random.below(uint32_t(folders.size()));
        std::string name = uniqueName(used, folder, baseName(random), extensions[random.below(extensionCount)]);
        std::string path = folders[folder].path + "/" + name;
        int file = open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (file < 0) {
            std::perror(path.c_str());
            return 1;
        }
        close(file);
    }

    FILE* marker = std::fopen(markerPath.c_str(), "w");
    if (!marker || std::fputs(expected.c_str(), marker) < 0 || std::fclose(marker) != 0) {
        std::perror(markerPath.c_str());
        return 1;
    }
    return 0;
}
