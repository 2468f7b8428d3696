// Tests of the removal of temporary files that killed runs left behind: only names of the
// scanner's own, only in the program folder and the list's folder, only files no one holds, and
// only by a run that holds the run lock.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "scanner/core/temporary_leftovers.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Checks which file names count as the scanner's own temporary files, and then which of them a
// whole run deletes. The fixture puts the same two files, one with such a name and one that merely
// resembles it, into four folders. Each run test then writes its settings, calls runToEnd and
// looks at what is left. The settings come before the run because the list's path decides which
// folder is swept beside the program folder.
struct Name {
    const char* name;
    bool ours;
};

// The accepted rows have mvs, one to four hexadecimal digits and .tmp, in either case, with
// nothing before or after. No digits, five digits, a letter such as g or a trailing blank make the
// name someone else's.
const Name names[] = {
    {"mvs1.tmp", true},       {"mvsA0B1.tmp", true},     {"MVSffff.TMP", true},   {"mvs00.Tmp", true},
    {"mvs.tmp", false},       {"mvs12345.tmp", false},   {"mvsg1.tmp", false},    {"mvs1.tmp.bak", false},
    {"xmvs1.tmp", false},     {"mvs1.txt", false},       {"mvs1a2b.tmpx", false}, {"mvs notes.tmp", false},
    {"mvs1.tmp ", false},     {"path", false},
};

TEST(TemporaryLeftovers, AreKnownByTheNamesTheTemporaryFilesAreGiven) {
    for (const Name& row : names) EXPECT_EQ(isOwnTemporaryName(row.name), row.ours) << row.name;
}

class LeftoverRunTest : public ::testing::Test, public RunOnMemory {
protected:
    void SetUp() override {
        rules("+C:\\new\r\n");
        oldPathList("C:\\old\r\n");
        for (const char* folder : {"C:\\app", "C:\\app\\data", "C:\\app\\lists", "C:\\elsewhere"}) {
            platform.addFile(std::string(folder) + "\\mvs1F.tmp", "half a file");
            platform.addFile(std::string(folder) + "\\mvsnotes.tmp", "someone else's");
        }
        // A folder whose name fits the pattern must survive, since the sweep is for files.
        platform.addFolder("C:\\app\\data\\mvs2.tmp");
    }

    std::vector<std::string> remaining() {
        std::vector<std::string> files;
        for (const char* folder : {"C:\\app", "C:\\elsewhere"}) {
            for (const std::string& file : platform.filesBelow(folder)) {
                // The looser match on mvs also picks up the files that must stay, so one
                // comparison shows both wrong deletions and missed ones.
                if (file.find("mvs") != std::string::npos) files.push_back(file);
            }
        }
        return files;
    }
};

// The list's path is left at its default, .\data\path, so the data folder is swept along with the
// program folder. The lists folder lies below the program folder but is not swept, which shows
// that the sweep does not descend.
TEST_F(LeftoverRunTest, ARunRemovesOursFromTheProgramFolderAndTheListsFolderAndNothingElse) {
    settings("ProgressShow=0\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(remaining(), UnorderedElementsAre("C:\\app\\mvsnotes.tmp", "C:\\app\\data\\mvsnotes.tmp",
                                                  "C:\\app\\lists\\mvs1F.tmp", "C:\\app\\lists\\mvsnotes.tmp",
                                                  "C:\\elsewhere\\mvs1F.tmp", "C:\\elsewhere\\mvsnotes.tmp"));
    EXPECT_TRUE(platform.isFolder("C:\\app\\data\\mvs2.tmp"));
    std::string debug;
    for (const std::string& line : platform.debugLines) debug += line;
    EXPECT_THAT(debug, HasSubstr("removed C:\\app\\mvs1F.tmp, which an earlier run left behind."));
    EXPECT_THAT(debug, HasSubstr("removed .\\data\\mvs1F.tmp, which an earlier run left behind."));
}

// The folder of the configured list takes the place of the default one: C:\elsewhere is swept, and
// the leftover in data stays.
TEST_F(LeftoverRunTest, AListInAFolderOfItsOwnHasThatFolderSwept) {
    settings("ProgressShow=0\r\nPathFilePath=C:\\elsewhere\\list\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_FALSE(platform.exists("C:\\elsewhere\\mvs1F.tmp"));
    EXPECT_FALSE(platform.exists("C:\\app\\mvs1F.tmp"));
    EXPECT_TRUE(platform.exists("C:\\app\\data\\mvs1F.tmp"));
}

// A file that cannot be removed neither fails the run nor keeps the leftover in the program folder
// from being removed.
TEST_F(LeftoverRunTest, AFileThatAProgramHoldsOpenStays) {
    settings("ProgressShow=0\r\n");
    platform.heldByOthers.insert("C:\\app\\data\\mvs1F.tmp");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_TRUE(platform.exists("C:\\app\\data\\mvs1F.tmp"));
    EXPECT_FALSE(platform.exists("C:\\app\\mvs1F.tmp"));
}

TEST_F(LeftoverRunTest, WithoutTheRunLockNothingIsRemoved) {
    settings("ProgressShow=0\r\n");
    // Another run of this folder may be writing its files then.
    platform.failNext(Call::holdLock);
    // Failing to get the lock does not stop the scan, which still ends with 0; it just leaves the
    // sweep out.
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_TRUE(platform.exists("C:\\app\\mvs1F.tmp"));
    EXPECT_TRUE(platform.exists("C:\\app\\data\\mvs1F.tmp"));
}

// A path of 600 characters is refused and the run ends with 4. The sweep must come after that
// check, or the leftover would be gone.
TEST_F(LeftoverRunTest, ARunThatStopsAtItsStartRemovesNothing) {
    settings("ProgressShow=0\r\nPathFilePath=" + std::string(600, 'x') + "\r\n");
    EXPECT_EQ(runToEnd(), 4);
    EXPECT_TRUE(platform.exists("C:\\app\\mvs1F.tmp"));
}

}  // namespace
