// The listing cache with the real program under Wine: after what everyday tools do to a tree, and
// over rounds of random changes, a run with ScanCache=1 writes the same path list, byte for
// byte, as a run without it on the same tree. The random rounds print their seed on failure;
// MAVREL_CACHE_SEED repeats a sequence and MAVREL_CACHE_ROUNDS sets the number of rounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "scanner/core/folder_listing.h"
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

uint64_t systemTime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Waits until listings taken from now on are older than every change made so far by more than
// the cache's racy window of two seconds, so that the cache has listings it may trust.
bool waitPastRacyWindow() {
    const uint64_t until = systemTime() + racyListingSteps + timeStepsPerSecond / 2;
    return ui::waitUntil([&] { return systemTime() > until ? 1 : 0; }, 10000) != 0;
}

// Runs a Unix shell command in the folder. The command holds no double quotes (see runUnixCommand).
bool inUnixFolder(const std::string& folder, const std::string& command) {
    std::string unixFolder = files::unixPathOf(folder);
    return !unixFolder.empty() && files::runUnixCommand("cd " + files::shellQuoted(unixFolder) + " && " + command);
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
        archiveTree();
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
            {"folder changed and its time put back", &TreeChanger::changeAndPutTimeBack},
            {"archive extracted over the tree", &TreeChanger::extractOverTree},
            {"archive of the tree made", &TreeChanger::archiveTree},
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

    // What backup tools and time-keeping copies do: a file added or deleted or a folder made, and
    // the folder's time put back, through SetFileTime or with touch on the Unix side.
    bool changeAndPutTimeBack() {
        std::string folder = someFolder();
        FILETIME time;
        if (!folderTime(folder, time)) return false;
        const bool unixSide = pick(2) == 0;
        const std::string unixFolder = files::shellQuoted(files::unixPathOf(folder));
        if (unixSide && !inUnixFolder(programFolder(), "touch -r " + unixFolder + " time-stamp")) return false;
        std::vector<std::string> filesThere;
        for (const std::string& name : files::listFolder(folder)) {
            uint32_t attributes = attributesOf(folder + "\\" + name);
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                filesThere.push_back(folder + "\\" + name);
        }
        // 0: a file deleted, 1: a file made, 2: a folder made.
        const size_t kind = filesThere.empty() ? 1 + pick(2) : pick(3);
        bool changed = false;
        if (kind == 0) {
            std::string gone = filesThere[pick(filesThere.size())];
            last_ = "deleted " + gone;
            changed = DeleteFileA(gone.c_str()) != 0;
        } else {
            std::string made = folder + "\\" + freshName(folder, kind == 1);
            last_ = "made " + made;
            changed = kind == 1 ? files::writeFile(made, "") != 0 : files::makeFolder(made) != 0;
        }
        if (!changed) return false;
        last_ += unixSide ? ", time put back with touch -r" : ", time put back with SetFileTime";
        return unixSide ? inUnixFolder(programFolder(), "touch -r time-stamp " + unixFolder) : setFolderTime(folder, time);
    }

    // An archive of the whole tree beside it, with the exact times of its folders.
    bool archiveTree() {
        last_ = "tree.tar";
        return inUnixFolder(programFolder(), "tar --format=posix -cf tree.tar " + files::shellQuoted(leafName(root_)));
    }

    // An unpacker that keeps stored folder times: what the archive holds comes back with its
    // times, what was added since stays. Entries that another kind of entry has taken the place
    // of stay as they are, which tar says on its error output.
    bool extractOverTree() {
        if (!files::exists(programFolder() + "\\tree.tar")) return false;
        last_ = "tree.tar over the tree";
        return inUnixFolder(programFolder(), "tar -xf tree.tar 2>/dev/null; true");
    }

    std::string programFolder() const { return folderOf(root_); }
    static std::string leafName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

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

// What everyday tools do to a tree that a folder's last-write time does not show: each row lays
// out .\tree (and what the tool needs beside it) with Unix commands in the program folder, and
// changes it after a first run with the cache.
struct ToolCase {
    const char* name;
    const char* layOut;
    std::function<bool(ScannerFolder&)> change;
    // Folders that the change leaves alone are still given by the cache: tree\still at least.
    bool untouchedStayTrusted;
    // The runs after the change run under code page 1252 (a C locale under Wine), the first
    // under 932.
    bool thenCodePage1252 = false;
};

std::function<bool(ScannerFolder&)> unixChange(std::string command) {
    return [command](ScannerFolder& folder) { return inUnixFolder(folder.path(), command); };
}

const ToolCase toolCases[] = {
    // touch -r and touch -d: a file added, a file deleted and a folder made, each folder's time
    // put back afterwards.
    {"FolderTimesPutBackOnTheUnixSide",
     "mkdir -p tree/a tree/b tree/c && touch tree/a/x.txt tree/b/y.txt tree/b/gone.txt && "
     "touch -d '2020-01-01 UTC' tree/c",
     unixChange("touch -r tree/a stamp-a && touch tree/a/new.txt && touch -r stamp-a tree/a && "
                "touch -r tree/b stamp-b && rm tree/b/gone.txt && touch -r stamp-b tree/b && "
                "mkdir tree/c/made && touch -d '2020-01-01 UTC' tree/c"),
     true},
    // Backup and restore tools, robocopy with folder times: SetFileTime on a folder handle.
    {"FolderTimePutBackThroughSetFileTime", "mkdir -p tree/a && touch tree/a/x.txt tree/a/gone.txt",
     [](ScannerFolder& folder) {
         FILETIME time;
         const std::string a = folder.at("tree\\a");
         return folderTime(a, time) && files::writeFile(a + "\\new.txt", "") &&
                DeleteFileA((a + "\\gone.txt").c_str()) && setFolderTime(a, time);
     },
     true},
    // An unpacker keeps the stored folder times: the file the user added stays, the times go back.
    {"TheSameArchiveExtractedAgain",
     "mkdir -p stage/tree/a stage/tree/b && touch stage/tree/a/x.txt stage/tree/b/y.txt && "
     "tar --format=posix -cf same.tar -C stage tree && tar -xf same.tar",
     unixChange("touch tree/a/mine.txt && tar -xf same.tar"), false},
    // Reproducible builds give every entry one fixed time, in the old version and the new.
    {"AFixedTimeUpdateOverAnOlderVersion",
     "mkdir -p v1/tree/a v2/tree/a && touch v1/tree/a/x.txt v2/tree/a/x.txt v2/tree/a/new.txt && "
     "tar --mtime='2020-01-01 UTC' -cf v1.tar -C v1 tree && tar --mtime='2020-01-01 UTC' -cf v2.tar -C v2 tree && "
     "tar -xf v1.tar",
     unixChange("tar -xf v2.tar"), false},
    {"ATimeKeepingCopyOverAMirror",
     "mkdir -p source/a source/b && touch source/a/x.txt source/b/y.txt && cp -a source/. tree/",
     unixChange("touch tree/a/mine.txt && cp -a source/. tree/"), false},
    // Two folders of one time, as unpacked, trade places by renames; then the folder that holds
    // them is given an older time. Below each, a folder of one time too.
    {"TwoSiblingsOfOneTimeSwappedUnderAParentSetBack",
     "mkdir -p tree/p/x/in tree/p/y/in && touch tree/p/x/one.txt tree/p/x/in/one-in.txt tree/p/y/two.txt "
     "tree/p/y/in/two-in.txt && touch -d '2020-01-01 UTC' tree/p/x tree/p/y tree/p/x/in tree/p/y/in",
     unixChange("mv tree/p/x tree/p/swap && mv tree/p/y tree/p/x && mv tree/p/swap tree/p/y && "
                "touch -d '2019-06-01 UTC' tree/p"),
     true},
    // Under Wine every Unix folder is case-sensitive, as a Windows folder may be made.
    {"SiblingsEqualLetterCaseAside",
     "mkdir -p tree/p/Docs tree/p/docs && touch tree/p/Docs/upper.txt tree/p/docs/lower.txt && "
     "touch -d '2020-01-01 UTC' tree/p/Docs tree/p/docs",
     [](ScannerFolder&) { return true; }, true},
    // é has no spelling in code page 932 and 日本 none in 1252: each run spells the names otherwise.
    {"RunsUnderCodePage932Then1252",
     "mkdir -p tree/$(printf '\\303\\251')-folder && touch tree/$(printf '\\303\\251')-folder/in.txt "
     "tree/$(printf '\\303\\251').txt tree/$(printf '\\346\\227\\245\\346\\234\\254').txt",
     [](ScannerFolder&) { return true; }, false, true},
};

void PrintTo(const ToolCase& row, std::ostream* out) { *out << row.name; }

class EverydayTools : public ::testing::TestWithParam<ToolCase> {};

// Runs the scanner from the Unix side under a C locale, which gives Wine code page 1252.
bool runUnderCodePage1252(ScannerFolder& folder) {
    return inUnixFolder(folder.path(), "LC_ALL=C.UTF-8 wine mavrelScan.exe");
}

TEST_P(EverydayTools, ARunWithTheCacheWritesTheListOfARunWithoutIt) {
    const ToolCase& c = GetParam();
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare(std::string("cache-") + c.name));
    folder.rules(".\\tree,*\r\n");
    ASSERT_TRUE(inUnixFolder(folder.path(), std::string("mkdir -p tree/still && touch tree/still/kept.txt && ") +
                                                c.layOut));
    ASSERT_TRUE(waitPastRacyWindow());
    const std::string common = "ProgressShow=0\r\nPriorityStockCount=0\r\n";
    folder.settings(common + "ScanCache=1\r\n");
    ScanResult first = folder.run();
    ASSERT_TRUE(first.finished);
    ASSERT_EQ(first.exitCode, 0u);
    const std::string firstList = folder.pathList();
    ASSERT_TRUE(c.change(folder));

    ScanResult cached;
    if (c.thenCodePage1252) {
        ASSERT_TRUE(runUnderCodePage1252(folder));
    } else {
        cached = folder.runCapturingDebugOutput();
        ASSERT_TRUE(cached.finished);
        ASSERT_EQ(cached.exitCode, 0u);
    }
    const std::string withCache = folder.pathList();
    folder.settings(common + "ScanCache=0\r\n");
    if (c.thenCodePage1252) {
        ASSERT_TRUE(runUnderCodePage1252(folder));
        // Or the runs proved nothing about the code page.
        EXPECT_NE(folder.pathList(), firstList);
    } else {
        ScanResult plain = folder.run();
        ASSERT_TRUE(plain.finished);
        ASSERT_EQ(plain.exitCode, 0u);
    }
    EXPECT_EQ(withCache, folder.pathList()) << "the run with the cache wrote another list than the run without it";
    if (c.untouchedStayTrusted) {
        EXPECT_GT(reusedIn(cached.debugLines), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EverydayTools, ::testing::ValuesIn(toolCases),
                         [](const ::testing::TestParamInfo<ToolCase>& row) { return std::string(row.param.name); });

TEST(ListingCacheEndToEnd, ARunWithTheCacheWritesTheListOfARunWithoutItAfterRandomChanges) {
    const uint32_t seed = seedToUse();
    const int rounds = roundsToRun();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (MAVREL_CACHE_SEED=" + std::to_string(seed) + " repeats it)");
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare("cache-random"));
    folder.rules(".\\tree,*.txt,\\\r\n*.\\tree\\flat,*\r\n-.\\tree\\skip\r\n");
    TreeChanger changer(folder.at("tree"), folder.at("outside"), seed);
    changer.build();
    const std::string commonKeys = "ProgressShow=0\r\nPriorityStockCount=0\r\n";

    unsigned reused = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The runs without the cache read folders ahead, each way in turn over the rounds that
        // compare lists: round - round / 4 is how many rounds before this one compared theirs.
        const ReadAheadWay& way = readAheadWays[unsigned(round - round / 4) % readAheadWayCount];
        SCOPED_TRACE(way.name);
        HeldProcessors processors(way.heldProcessors);
        ASSERT_TRUE(processors.held());
        const std::string common = commonKeys + way.settingsKey;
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
