// The files around the path list under attack, with the real program under Wine: runs killed at
// random instants from the list's replace to the end of the settings save, the temporary files
// such kills leave, and (on a small disk of the test's own, see small_disk_test.sh) a full disk
// while the settings grow and a disk that holds the old and the new list but not the new listing
// cache too.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/scanner_folder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The names the scanner's temporary files have: "mvs", hexadecimal digits, ".tmp".
std::vector<std::string> temporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : files::listFolder(folder)) {
        if (name.size() >= 8 && name.size() <= 11 && _strnicmp(name.c_str(), "mvs", 3) == 0 &&
            _stricmp(name.c_str() + name.size() - 4, ".tmp") == 0)
            found.push_back(name);
    }
    return found;
}

uint64_t sizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return UINT64_MAX;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A section of the user's own behind the scanner's: each of the scanner's writes rewrites it
// too, so a save done in place leaves it half written at many instants.
std::string usersSection(int keys) {
    std::string text = "[Mine]\r\n; the user's own notes\r\n";
    for (int i = 0; i < keys; ++i) text += "Entry" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
    return text;
}

double secondsNow() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// Counts the rounds of a test for the reliability table, as one line of totals: how many left the
// file the kind is about as it was, how many left it complete and new, and how many neither.
void countRounds(const std::string& kind, const std::string& unit, int tried, int kept, int replaced, int lost) {
    std::string folder = files::builtProgram("..\\reliability");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string line = "hostile\t" + kind + "\t" + unit + "\t" + std::to_string(tried) + "\t" + std::to_string(kept) + "\t" +
                       std::to_string(replaced) + "\t-\t" + std::to_string(lost) + "\n";
    EXPECT_TRUE(files::writeFile(files::join(folder, "hostile-" + currentTestName() + ".tsv"), line));
}

// Settings that every run changes (HashSize 0 is written back as 9973, missing keys are added),
// in a few sizes.
struct Variant {
    std::string oldSettings;
    std::string newSettings;  // what a run that is not killed leaves
    double listToExit = 0;    // seconds from the list's replace to the end of the process
};

TEST(SettingsSaveEndToEnd, AKillFromTheListsReplaceToTheEndOfTheSaveLeavesTheOldOrTheNewSettingsAndNoLeftovers) {
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare(currentTestName()));
    for (int i = 0; i < 20; ++i) folder.write("tree\\file" + std::to_string(i) + ".txt", "");
    folder.rules(".\\tree,*.txt\r\n");
    // An old list of another size than the new one, so that its replace is seen at once.
    const std::string oldList = "C:\\old\\entry\r\n";

    std::vector<Variant> variants;
    for (int keys : {40, 150, 300}) {
        Variant v;
        v.oldSettings = "[GENERAL]\r\nProgressShow=0\r\nPriorityStockCount=0\r\nHashSize=0\r\n" + usersSection(keys);
        variants.push_back(v);
    }

    // Starts a run over the variant's old files and answers once the list has been replaced (or
    // the run ended first), with the instant it was seen.
    auto startRound = [&](const Variant& v, double& replacedAt) -> ui::Process& {
        folder.write("mavrelScan.ini", v.oldSettings);
        folder.write("data\\path", oldList);
        ui::Process& process = folder.start();
        const std::string list = folder.at("data\\path");
        for (;;) {
            DWORD exitCode = 0;
            if (sizeOf(list) != oldList.size() || ui::waitForExit(process, 0, exitCode)) break;
            Sleep(1);
        }
        replacedAt = secondsNow();
        return process;
    };

    // Runs that are not killed tell each variant's new settings and how long the window is.
    for (Variant& v : variants) {
        double replacedAt = 0;
        ui::Process& process = startRound(v, replacedAt);
        DWORD exitCode = 1;
        ASSERT_TRUE(ui::waitForExit(process, scannerTimeoutMs, exitCode));
        v.listToExit = secondsNow() - replacedAt;
        ASSERT_EQ(exitCode, 0u);
        v.newSettings = folder.read("mavrelScan.ini");
        ASSERT_NE(v.newSettings, v.oldSettings);
        ASSERT_THAT(v.newSettings, HasSubstr("HashSize=9973"));
        ASSERT_THAT(temporaryFiles(folder.path()), IsEmpty());
    }

    // Kills at random instants within the window, each variant in turn; the seed is printed so
    // that a failing round can be run again.
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    const int rounds = 36;
    int kept = 0, replaced = 0, lost = 0, insideTheSave = 0;
    for (int round = 0; round < rounds; ++round) {
        const Variant& v = variants[size_t(round) % variants.size()];
        const double delay = std::uniform_real_distribution<double>(0, v.listToExit * 1.1)(random);
        double replacedAt = 0;
        ui::Process& process = startRound(v, replacedAt);
        while (secondsNow() - replacedAt < delay) {
        }
        TerminateProcess(process.handle.get(), 9);
        DWORD exitCode = 0;
        ASSERT_TRUE(ui::waitForExit(process, scannerTimeoutMs, exitCode));
        const std::string now = folder.read("mavrelScan.ini");
        // A copy of the settings left beside them: the kill fell within the save itself.
        if (!temporaryFiles(folder.path()).empty()) ++insideTheSave;
        if (now == v.oldSettings) {
            ++kept;
        } else if (now == v.newSettings) {
            ++replaced;
        } else {
            ++lost;
            ADD_FAILURE() << "seed " << seed << ", round " << round << ", killed " << delay * 1000
                          << " ms after the list's replace: the settings are neither the old nor the new ones:\n"
                          << now.substr(0, 400);
        }
    }
    std::printf("%d kills: %d left the old settings, %d the new ones, %d fell within the save, %d lost\n", rounds, kept,
                replaced, insideTheSave, lost);
    countRounds("settings file: killed from the list's replace to the end of the save", "kills", rounds, kept, replaced,
                lost);
    EXPECT_EQ(lost, 0);
    // The window must really have been hit, on both sides of the replace and within the save.
    EXPECT_GT(kept, 0) << "seed " << seed;
    EXPECT_GT(replaced, 0) << "seed " << seed;
    EXPECT_GE(insideTheSave, 3) << "seed " << seed << ": too few kills fell within the save to prove anything";

    // The next complete run removes what the killed runs left, beside the settings and the list.
    folder.write("mavrelScan.ini", variants[0].oldSettings);
    ScanResult last = folder.run();
    ASSERT_TRUE(last.finished);
    EXPECT_EQ(last.exitCode, 0u);
    EXPECT_THAT(temporaryFiles(folder.path()), IsEmpty());
    EXPECT_THAT(temporaryFiles(folder.at("data")), IsEmpty());
    EXPECT_EQ(folder.read("mavrelScan.ini"), variants[0].newSettings);
}

TEST(SettingsSaveEndToEnd, LeftoversOfKilledRunsGoWithTheNextCompleteRunAndNothingElseDoes) {
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare(currentTestName()));
    folder.rules("+C:\\new\r\n");
    folder.settings("ProgressShow=0\r\n");
    // As killed runs leave them: a half settings file, a half list, a half cache.
    folder.write("mvs1a2b.tmp", "[GENERAL]\r\nProgr");
    folder.write("data\\mvs3c.tmp", "C:\\half");
    folder.write("data\\mvsffff.tmp", "MVSCACHE");
    // Files that are not the scanner's, and one of its names that another program holds open.
    folder.write("mvsnotes.tmp", "someone else's");
    folder.write("data\\mvs12.txt", "someone else's");
    folder.write("data\\mvs7.tmp", "held");
    HANDLE held = CreateFileA(folder.at("data\\mvs7.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ScanResult result = folder.run();
    CloseHandle(held);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_THAT(temporaryFiles(folder.path()), IsEmpty());
    EXPECT_THAT(temporaryFiles(folder.at("data")), ::testing::ElementsAre("mvs7.tmp"));
    EXPECT_TRUE(folder.exists("mvsnotes.tmp"));
    EXPECT_TRUE(folder.exists("data\\mvs12.txt"));
    EXPECT_EQ(folder.pathList(), "C:\\new\r\n");
}

// A small disk of the test's own: a tmpfs that small_disk_test.sh mounts for this program alone.
// Its room is set by a filler file that takes all of it and then gives back what a case wants.
class SmallDisk : public ::testing::Test {
protected:
    static constexpr uint64_t page = 4096;

    void SetUp() override {
        char path[MAX_PATH];
        DWORD length = GetEnvironmentVariableA("MAVREL_SMALL_DISK", path, sizeof path);
        if (length == 0 || length >= sizeof path) GTEST_SKIP() << "no small disk (run through small_disk_test.sh)";
        disk_ = files::join(path, currentTestName());
        ASSERT_TRUE(files::removeTree(disk_));
        ASSERT_TRUE(files::makeFolder(disk_));
    }

    void TearDown() override {
        if (filler_ != INVALID_HANDLE_VALUE) CloseHandle(filler_);
        if (!disk_.empty()) files::removeTree(disk_);
    }

    std::string onDisk(const std::string& name) const { return files::join(disk_, name); }

    // Fills the disk and then leaves pages free pages.
    void leaveRoom(uint64_t pages) {
        if (filler_ == INVALID_HANDLE_VALUE) {
            filler_ = CreateFileA(onDisk("filler").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(filler_, INVALID_HANDLE_VALUE);
        }
        LARGE_INTEGER end = {};
        ASSERT_TRUE(SetFilePointerEx(filler_, end, nullptr, FILE_END));
        std::string block(page, 'f');
        for (;;) {
            DWORD written = 0;
            if (!WriteFile(filler_, block.data(), DWORD(block.size()), &written, nullptr) || written < block.size())
                break;
        }
        LARGE_INTEGER size = {};
        ASSERT_TRUE(GetFileSizeEx(filler_, &size));
        // Whole pages only, so that what is left free is exactly what the case asked for.
        uint64_t whole = uint64_t(size.QuadPart) / page * page;
        ASSERT_GE(whole, pages * page) << "the disk is too small for the case";
        LARGE_INTEGER cut;
        cut.QuadPart = LONGLONG(whole - pages * page);
        if (cut.QuadPart == size.QuadPart) return;
        ASSERT_TRUE(SetFilePointerEx(filler_, cut, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(filler_)) << GetLastError() << " cutting " << size.QuadPart << " to " << cut.QuadPart;
    }

    void freeTheDisk() {
        LARGE_INTEGER start = {};
        ASSERT_TRUE(SetFilePointerEx(filler_, start, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(filler_));
    }

    static uint64_t pagesOf(uint64_t bytes) { return (bytes + page - 1) / page; }

    std::string disk_;
    HANDLE filler_ = INVALID_HANDLE_VALUE;
};

TEST_F(SmallDisk, ASettingsFileThatGrowsOnAFullDiskStaysWholeWithTheUsersOwnKeys) {
    // The program folder is on the small disk; the list and the tree are not.
    ScannerFolder elsewhere;
    ASSERT_TRUE(elsewhere.prepare(currentTestName()));
    elsewhere.write("tree\\a.txt", "");
    const std::string program = onDisk("program");
    ASSERT_TRUE(files::makeFolder(program));
    ASSERT_TRUE(files::placeProgram(files::builtProgram("mavrelScan.exe"), program, "mavrelScan.exe"));
    ASSERT_TRUE(files::writeFile(files::join(program, "ScanRule.ini"), elsewhere.at("tree") + ",*.txt\r\n"));
    // Just under a page, so that the keys the run adds take the file across a page.
    std::string old = "[GENERAL]\r\nProgressShow=0\r\nPathFilePath=" + elsewhere.at("data\\path") + "\r\n";
    std::string section = usersSection(200);
    old += section.substr(0, page - 40 - old.size() - 16) + "\r\nLastOfMine=kept\r\n";
    ASSERT_LT(old.size(), page);
    const std::string settings = files::join(program, "mavrelScan.ini");

    auto run = [&](DWORD& exitCode) {
        ui::Process process;
        const std::string exe = files::join(program, "mavrelScan.exe");
        if (!ui::startProcess(exe, ui::commandLineFor(exe, ""), program, process)) return 0;
        if (ui::waitForExit(process, scannerTimeoutMs, exitCode)) return 1;
        ui::killProcess(process);
        return 0;
    };

    // No page free, and one: an in-place save would cut the file at a page in either case (the
    // file's own page is all it has), and a save through a copy finds the copy cut.
    int kept = 0, replaced = 0, lost = 0;
    for (uint64_t pages : {0, 1}) {
        ASSERT_TRUE(files::writeFile(settings, old));
        leaveRoom(pages);
        DWORD exitCode = 1;
        ASSERT_TRUE(run(exitCode));
        // The list was written where there is room; the settings could not be, and stay as they were.
        EXPECT_EQ(exitCode, 0u) << pages << " pages free";
        // Whole means the old file byte for byte, or a new one with every key of the user's.
        std::string now;
        ASSERT_TRUE(files::readFile(settings, now));
        bool wholeNew = now.find("HashSize=9973") != std::string::npos &&
                        now.find("\r\nLastOfMine=kept\r\n") != std::string::npos;
        EXPECT_TRUE(now == old || wholeNew) << pages << " pages free; the file is now:\n" << now;
        ++(now == old ? kept : wholeNew ? replaced : lost);
        EXPECT_THAT(temporaryFiles(program), IsEmpty()) << pages << " pages free";
        EXPECT_EQ(elsewhere.pathList(), elsewhere.at("tree\\a.txt") + "\r\n");
    }

    // With room again, the next run saves them whole.
    freeTheDisk();
    DWORD exitCode = 1;
    ASSERT_TRUE(run(exitCode));
    EXPECT_EQ(exitCode, 0u);
    std::string now;
    ASSERT_TRUE(files::readFile(settings, now));
    EXPECT_THAT(now, HasSubstr("HashSize=9973"));
    EXPECT_THAT(now, HasSubstr("LastOfMine=kept\r\n"));
    countRounds("settings file: a full disk while the settings grow", "runs", 2, kept, replaced, lost);
}

TEST_F(SmallDisk, ADiskThatHoldsTheOldAndNewListButNotTheCacheTooEndsAsARunWithoutTheCache) {
    // The list and its cache are on the small disk; the program folder and the tree are not.
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare(currentTestName()));
    // Long paths in one folder make the list much larger than the cache, which keeps bare names.
    const std::string tree = "tree-with-a-long-name-so-that-each-line-of-the-list-is-long";
    for (int i = 0; i < 1500; ++i) folder.write(tree + "\\f" + std::to_string(i) + ".txt", "");
    folder.rules(".\\" + tree + ",*.txt\r\n");
    const std::string list = onDisk("path");
    const std::string cache = list + ".cache";
    auto settings = [&](int scanCache) {
        folder.settings("ProgressShow=0\r\nPriorityStockCount=0\r\nPathFilePath=" + list +
                        "\r\nScanCache=" + std::to_string(scanCache) + "\r\n");
    };

    // On a roomy disk: the list, and how large the cache grows.
    settings(1);
    ScanResult roomy = folder.run();
    ASSERT_TRUE(roomy.finished);
    ASSERT_EQ(roomy.exitCode, 0u);
    std::string newList;
    ASSERT_TRUE(files::readFile(list, newList));
    const uint64_t cachePages = pagesOf(sizeOf(cache));
    ASSERT_GE(cachePages, 2u);
    ASSERT_GT(pagesOf(newList.size()), cachePages);
    ASSERT_TRUE(DeleteFileA(cache.c_str()));
    // Room for the new list beside the old one (the new list again), and half the cache's: the
    // cache's new file is written first and fits, and then the list no longer does.
    const uint64_t room = pagesOf(newList.size()) + cachePages / 2;

    std::vector<ScanResult> results;
    std::vector<std::string> lists;
    for (int scanCache : {0, 1}) {
        ASSERT_TRUE(files::writeFile(list, newList));
        settings(scanCache);
        leaveRoom(room);
        results.push_back(folder.runCapturingDebugOutput());
        std::string now;
        ASSERT_TRUE(files::readFile(list, now));
        lists.push_back(now);
        freeTheDisk();
    }
    ASSERT_TRUE(results[0].finished && results[1].finished);
    EXPECT_EQ(results[0].exitCode, 0u);
    EXPECT_EQ(results[1].exitCode, results[0].exitCode);
    EXPECT_EQ(lists[1], lists[0]);
    EXPECT_EQ(lists[1], newList);
    // The old list is the new one here, so only the exit code tells a list that was replaced.
    bool complete = results[1].exitCode == 0 && lists[1] == newList;
    countRounds("path list: room for the old and new list but not the new cache too", "runs", 1, 0, complete ? 1 : 0,
                complete ? 0 : 1);
    std::string debug;
    for (const std::string& line : results[1].debugLines) debug += line;
    EXPECT_THAT(debug, HasSubstr("is not renewed in this run: the path list needed the room of its new file"));
    // The cache is simply not renewed, and nothing is left beside the list.
    EXPECT_FALSE(files::exists(cache));
    EXPECT_THAT(temporaryFiles(disk_), IsEmpty());
}

}  // namespace
