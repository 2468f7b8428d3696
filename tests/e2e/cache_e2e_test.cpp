// The listing cache with the real program under Wine: over rounds of random changes to a tree,
// a run with ScanCache=1 writes the same path list, byte for byte, as a run without it on the
// same tree. The seed is printed on failure; MAVREL_CACHE_SEED repeats a sequence and
// MAVREL_CACHE_ROUNDS sets the number of rounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/scanner_folder.h"

namespace {

constexpr int defaultRounds = 10;

struct TreeEntries {
    std::vector<std::string> folders;  // full paths, the tree's own folder first
    std::vector<std::string> files;
    std::vector<std::string> links;
};

uint32_t attributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }

void collect(const std::string& folder, TreeEntries& entries) {
    entries.folders.push_back(folder);
    for (const std::string& name : files::listFolder(folder)) {
        std::string path = folder + "\\" + name;
        uint32_t attributes = attributesOf(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entries.links.push_back(path);
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            collect(path, entries);
        } else {
            entries.files.push_back(path);
        }
    }
}

bool removeTree(const std::string& path) {
    uint32_t attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return files::removeFolderLink(path) != 0;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileA(path.c_str()) != 0;
    for (const std::string& name : files::listFolder(path)) {
        if (!removeTree(path + "\\" + name)) return false;
    }
    return RemoveDirectoryA(path.c_str()) != 0;
}

bool inside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '\\';
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

bool setFolderTime(const std::string& path, const FILETIME& time) {
    HANDLE folder = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(folder, nullptr, nullptr, &time);
    CloseHandle(folder);
    return ok != 0;
}

bool folderTime(const std::string& path, FILETIME& time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    time = data.ftLastWriteTime;
    return true;
}

// Random changes to the tree below root; outside is a folder beside it that links may lead to.
class TreeChanger {
public:
    TreeChanger(std::string root, std::string outside, uint32_t seed)
        : root_(std::move(root)), outside_(std::move(outside)), random_(seed) {}

    void build() {
        files::makeFolder(root_);
        files::makeFolder(outside_);
        files::writeFile(outside_ + "\\out.txt", "");
        for (int i = 0; i < 60; ++i) addFolder();
        // The rules' flat and skip folders come last and small, so that most of the tree is walked.
        files::makeFolder(root_ + "\\flat");
        files::makeFolder(root_ + "\\skip");
        for (int i = 0; i < 120; ++i) addFile();
        for (int i = 0; i < 3; ++i) addLink();
    }

    // One random change; answers what it did, for the trace.
    std::string change() {
        static const std::vector<std::pair<const char*, bool (TreeChanger::*)()>> kinds = {
            {"file created", &TreeChanger::addFile},          {"file deleted", &TreeChanger::deleteFile},
            {"file renamed", &TreeChanger::renameFile},       {"folder created", &TreeChanger::addFolder},
            {"folder removed", &TreeChanger::removeFolder},   {"subtree moved", &TreeChanger::moveFolder},
            {"file replaced by a folder", &TreeChanger::fileToFolder},
            {"letter case changed", &TreeChanger::changeCase}, {"link added", &TreeChanger::addLink},
            {"link removed", &TreeChanger::removeLink},
            {"folder put in another's place at its time", &TreeChanger::swapAtEqualTime},
        };
        for (int attempt = 0; attempt < 20; ++attempt) {
            const auto& kind = kinds[pick(kinds.size())];
            if ((this->*kind.second)()) return std::string(kind.first) + ": " + last_;
        }
        return "nothing";
    }

    // The change that a folder's own time cannot show, which every round meets once.
    std::string swap() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (swapAtEqualTime()) return "folder put in another's place at its time: " + last_;
        }
        return "nothing";
    }

private:
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

    TreeEntries entries() {
        TreeEntries found;
        collect(root_, found);
        return found;
    }

    // A name not yet in folder, letter case aside.
    std::string freshName(const std::string& folder, bool forFile) {
        static const char* const stems[] = {"a", "Note", "data", "x1", "Zeta", "readme", "b b", "long-name_with.dots"};
        static const char* const extensions[] = {".txt", ".TXT", ".log", "", ".Txt"};
        for (;;) {
            std::string name = stems[pick(std::size(stems))] + std::to_string(pick(40));
            if (forFile || pick(3) == 0) name += extensions[pick(std::size(extensions))];
            if (!files::exists(folder + "\\" + name)) return name;
        }
    }

    // Mostly a folder that the tree scan walks: the flat scan's folder and the skip folder, with
    // what lies below them, are picked only now and then.
    std::string someFolder() {
        TreeEntries found = entries();
        std::vector<std::string> walked;
        for (const std::string& folder : found.folders) {
            if (folder != root_ + "\\flat" && folder != root_ + "\\skip" && !inside(folder, root_ + "\\flat") &&
                !inside(folder, root_ + "\\skip"))
                walked.push_back(folder);
        }
        const std::vector<std::string>& from = pick(8) == 0 ? found.folders : walked;
        return from[pick(from.size())];
    }

    bool addFile() {
        std::string folder = someFolder();
        last_ = folder + "\\" + freshName(folder, true);
        return files::writeFile(last_, "") != 0;
    }

    bool deleteFile() {
        TreeEntries found = entries();
        if (found.files.empty()) return false;
        last_ = found.files[pick(found.files.size())];
        return DeleteFileA(last_.c_str()) != 0;
    }

    bool renameFile() {
        TreeEntries found = entries();
        if (found.files.empty()) return false;
        std::string from = found.files[pick(found.files.size())];
        std::string folder = pick(2) ? folderOf(from) : someFolder();
        std::string to = folder + "\\" + freshName(folder, true);
        last_ = from + " -> " + to;
        return MoveFileA(from.c_str(), to.c_str()) != 0;
    }

    bool addFolder() {
        std::string folder = someFolder();
        last_ = folder + "\\" + freshName(folder, false);
        if (!files::makeFolder(last_)) return false;
        if (pick(2)) files::writeFile(last_ + "\\" + freshName(last_, true), "");
        return true;
    }

    // Folders that a change may take away: all but the tree's own folder.
    std::vector<std::string> movableFolders() {
        std::vector<std::string> movable;
        for (const std::string& folder : entries().folders) {
            if (folder != root_) movable.push_back(folder);
        }
        return movable;
    }

    bool removeFolder() {
        std::vector<std::string> movable = movableFolders();
        if (movable.empty()) return false;
        last_ = movable[pick(movable.size())];
        return removeTree(last_);
    }

    bool moveFolder() {
        std::vector<std::string> movable = movableFolders();
        if (movable.empty()) return false;
        std::string from = movable[pick(movable.size())];
        std::string into = someFolder();
        if (into == from || inside(into, from)) return false;
        std::string to = into + "\\" + freshName(into, false);
        last_ = from + " -> " + to;
        return MoveFileA(from.c_str(), to.c_str()) != 0;
    }

    bool fileToFolder() {
        TreeEntries found = entries();
        if (found.files.empty()) return false;
        last_ = found.files[pick(found.files.size())];
        if (!DeleteFileA(last_.c_str()) || !files::makeFolder(last_)) return false;
        return files::writeFile(last_ + "\\inside.txt", "") != 0;
    }

    // Wine leaves a name as it is when only its letter case changes in one step.
    bool changeCase() {
        TreeEntries found = entries();
        std::vector<std::string> candidates = found.files;
        for (const std::string& folder : movableFolders()) candidates.push_back(folder);
        if (candidates.empty()) return false;
        std::string from = candidates[pick(candidates.size())];
        std::string to = from;
        for (size_t i = to.rfind('\\') + 1; i < to.size(); ++i) {
            char c = to[i];
            to[i] = char(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
        }
        if (to == from) return false;
        std::string between = folderOf(from) + "\\case-change-in-progress";
        last_ = from + " -> " + to;
        return MoveFileA(from.c_str(), between.c_str()) && MoveFileA(between.c_str(), to.c_str());
    }

    // Links lead into the tree (to a folder above, which the walk must not enter again, or
    // elsewhere in it) or outside it.
    bool addLink() {
        std::string folder = someFolder();
        std::string target = pick(3) == 0 ? outside_ : someFolder();
        last_ = folder + "\\" + freshName(folder, false) + " => " + target;
        return files::makeFolderSymlink(last_.substr(0, last_.find(" => ")), target) != 0;
    }

    bool removeLink() {
        TreeEntries found = entries();
        if (found.links.empty()) return false;
        last_ = found.links[pick(found.links.size())];
        return files::removeFolderLink(last_) != 0;
    }

    // Another folder takes a removed folder's place and is given its time: the hazard that a
    // folder's own time cannot tell.
    bool swapAtEqualTime() {
        std::vector<std::string> movable = movableFolders();
        if (movable.size() < 2) return false;
        std::string gone = movable[pick(movable.size())];
        std::string comer = movable[pick(movable.size())];
        if (gone == comer || inside(gone, comer) || inside(comer, gone)) return false;
        FILETIME time;
        if (!folderTime(gone, time) || !removeTree(gone)) return false;
        last_ = comer + " -> " + gone;
        return MoveFileA(comer.c_str(), gone.c_str()) && setFolderTime(gone, time);
    }

    std::string root_;
    std::string outside_;
    std::mt19937 random_;
    std::string last_;
};

uint32_t seedToUse() {
    const char* given = std::getenv("MAVREL_CACHE_SEED");
    return given && *given ? uint32_t(std::strtoul(given, nullptr, 10)) : uint32_t(std::time(nullptr));
}

int roundsToRun() {
    const char* given = std::getenv("MAVREL_CACHE_ROUNDS");
    return given && *given ? std::atoi(given) : defaultRounds;
}

unsigned reusedIn(const std::vector<std::string>& debugLines) {
    for (const std::string& line : debugLines) {
        unsigned reused = 0, listed = 0;
        if (std::sscanf(line.c_str(), "mavrelScan: the listing cache gave %u of %u", &reused, &listed) == 2)
            return reused;
    }
    return 0;
}

TEST(ListingCacheEndToEnd, ARunWithTheCacheWritesTheListOfARunWithoutItAfterRandomChanges) {
    const uint32_t seed = seedToUse();
    const int rounds = roundsToRun();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (MAVREL_CACHE_SEED=" + std::to_string(seed) + " repeats it)");
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare("cache-random"));
    folder.rules(".\\tree,*.txt,\\\r\n*.\\tree\\flat,*\r\n-.\\tree\\skip\r\n");
    TreeChanger changer(folder.at("tree"), folder.at("outside"), seed);
    changer.build();
    const std::string common = "ProgressShow=0\r\nPriorityStockCount=0\r\n";

    unsigned reused = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string changes;
        // Changes while the cached run lists: that run's own list may or may not hold them, but
        // the cache it leaves must not hide them from the next round.
        const bool during = round % 4 == 3;
        // Few changes a round, so that the folders above most others stay unchanged and the cache
        // has listings to give; every change relists what lies below the folder it touched.
        if (!during) {
            if (round % 2 == 0) changes += changer.swap() + "\n";
            for (int i = 0, count = 1 + (int(seed) + round) % 2; i < count; ++i) changes += changer.change() + "\n";
        }
        folder.settings(common + "ScanCache=1\r\n");
        ScanResult cached;
        if (during) {
            ui::Process& process = folder.start();
            for (int i = 0; i < 3; ++i) changes += changer.change() + "\n";
            cached.finished = ui::waitForExit(process, scannerTimeoutMs, cached.exitCode);
        } else {
            cached = folder.runCapturingDebugOutput();
            reused += reusedIn(cached.debugLines);
        }
        SCOPED_TRACE("changes:\n" + changes);
        ASSERT_TRUE(cached.finished);
        ASSERT_EQ(cached.exitCode, 0u);
        const std::string withCache = folder.pathList();

        folder.settings(common + "ScanCache=0\r\n");
        ScanResult plain = folder.run();
        ASSERT_TRUE(plain.finished);
        ASSERT_EQ(plain.exitCode, 0u);
        if (during) continue;
        if (withCache != folder.pathList()) {
            // Both lists stay in the folder for a look.
            folder.write("data\\path-with-cache", withCache);
            FAIL() << "the run with the cache wrote another list (data\\path-with-cache) than the run without it "
                      "(data\\path)";
        }
    }
    // The rounds must have used the cache, or they proved nothing about it.
    EXPECT_GT(reused, 0u);
}

}  // namespace
