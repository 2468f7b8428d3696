// Tests of how the settings file is saved: through a copy that replaces it whole, so that a full
// disk, a file held by another program or any failing step leaves the old file byte for byte,
// and the user's own sections, keys and comments are kept.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "scanner/core/temporary_leftovers.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* settingsFile = "C:\\app\\mavrelScan.ini";

class SettingsSaveTest : public ::testing::Test, public RunOnMemory {
protected:
    void SetUp() override {
        rules("+C:\\new\r\n");
        oldPathList("C:\\old\r\n");
    }

    // What the profile functions make of the old file with the run's keys written into it in place.
    std::string writtenInPlace(const std::string& old, const std::vector<std::pair<std::string, std::string>>& keys) {
        MemoryPlatform scratch;
        scratch.addFile(settingsFile, old);
        for (const auto& [key, value] : keys) scratch.writeProfileText(settingsFile, "GENERAL", key.c_str(), value.c_str());
        return scratch.fileText(settingsFile);
    }

    std::vector<std::string> leftovers() {
        std::vector<std::string> found;
        for (const std::string& file : platform.filesBelow("C:\\app")) {
            if (isOwnTemporaryName(file.substr(file.rfind('\\') + 1).c_str())) found.push_back(file);
        }
        return found;
    }

    std::string debugText() {
        std::string text;
        for (const std::string& line : platform.debugLines) text += line;
        return text;
    }
};

struct UsersFile {
    const char* name;
    const char* bytes;
};

const UsersFile usersFiles[] = {
    {"KeysOfTheScannerOnly", "[GENERAL]\r\nProgressShow=0\r\nHashSize=0\r\n"},
    {"ASectionAndCommentsOfTheUsers",
     "; written by hand\r\n[GENERAL]\r\nProgressShow=0\r\n\r\n[Mine]\r\nColour = blue\r\nplain line\r\n; last\r\n"},
    {"TheUsersSectionFirst", "[Mine]\r\nA=1\r\n[GENERAL]\r\nProgressShow=0\r\nHashSize=0\r\n[Other]\r\nB=2\r\n"},
    {"NoLineEndAtTheEnd", "[GENERAL]\r\nProgressShow=0\r\n[Mine]\r\nA=1"},
};

void PrintTo(const UsersFile& row, std::ostream* out) { *out << row.name; }

class SavedWhole : public SettingsSaveTest, public ::testing::WithParamInterface<UsersFile> {};

TEST_P(SavedWhole, TheFileIsWhatTheProfileFunctionsMakeOfItAndNoCopyIsLeft) {
    const std::string old = GetParam().bytes;
    platform.addFile(settingsFile, old);
    int copies = 0;
    platform.onCreateTemporary = [&] { ++copies; };
    EXPECT_EQ(runToEnd(), 0);
    // The new file is the profile functions' own work on the old one: every key of the user's
    // stays where it was, the scanner's keys get their values.
    EXPECT_EQ(platform.fileText(settingsFile), writtenInPlace(old, savedSettings()));
    EXPECT_EQ(saved("HashSize"), "9973");
    EXPECT_EQ(copies, 2) << "one copy for the list, one for the settings";
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
    EXPECT_EQ(platform.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, SavedWhole, ::testing::ValuesIn(usersFiles),
                         [](const ::testing::TestParamInfo<UsersFile>& row) { return std::string(row.param.name); });

// A disk with this much room beyond what its files hold when the run starts.
struct Room {
    const char* name;
    uint64_t bytes;
};

const Room tooLittleRoom[] = {{"None", 0}, {"AFewBytes", 7}, {"LessThanTheCopy", 60}, {"TheCopyButNotTheNewKeys", 150}};

void PrintTo(const Room& row, std::ostream* out) { *out << row.name; }

class FullDisk : public SettingsSaveTest, public ::testing::WithParamInterface<Room> {};

TEST_P(FullDisk, WhileTheSettingsGrowKeepsTheOldFileByteForByte) {
    // The profile functions answer success on a full disk and leave the file cut; an in-place
    // save would have lost the user's section behind the cut.
    const std::string old = "[GENERAL]\r\nProgressShow=0\r\n[Mine]\r\nColour=blue\r\nSize=large\r\n";
    platform.addFile(settingsFile, old);
    // The new list takes room of its own beside the old one until it replaces it; the old one is
    // as large, so what room is left after the replace is the settings' alone.
    const std::string list = "C:\\new\r\n";
    oldPathList(list);
    platform.diskCapacity = platform.bytesOnDisk() + list.size() + GetParam().bytes;
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText(settingsFile), old);
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
    EXPECT_THAT(debugText(), HasSubstr("the settings were not saved"));
    EXPECT_EQ(pathList(), "C:\\new\r\n");

    // Once there is room, the next run saves them whole.
    platform.diskCapacity = 0;
    run = std::make_unique<ScanRun>();
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(saved("HashSize"), "9973");
    EXPECT_THAT(platform.fileText(settingsFile), HasSubstr("[Mine]\r\nColour=blue\r\nSize=large\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Rooms, FullDisk, ::testing::ValuesIn(tooLittleRoom),
                         [](const ::testing::TestParamInfo<Room>& row) { return std::string(row.param.name); });

TEST_F(SettingsSaveTest, ASettingsFileThatAnotherProgramHoldsOpenIsKeptAndTheCopyRemoved) {
    const std::string old = "[GENERAL]\r\nProgressShow=0\r\n";
    platform.addFile(settingsFile, old);
    platform.heldByOthers.insert(settingsFile);
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText(settingsFile), old);
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
    EXPECT_THAT(debugText(), HasSubstr("its new copy could not take its place; C:\\app\\mavrelScan.ini stays as it was"));
}

TEST_F(SettingsSaveTest, AnOldFileThatCannotBeReadIsNeverReplacedByOneWithoutItsKeys) {
    const std::string old = "[GENERAL]\r\nProgressShow=0\r\n[Mine]\r\nA=1\r\n";
    platform.addFile(settingsFile, old);
    // The file is read at the start; the save's own read of it fails.
    platform.onCreateTemporary = [&] {
        for (const std::string& name : platform.list("C:\\app")) {
            if (isOwnTemporaryName(name.c_str())) platform.failNext(Call::openForReading);
        }
    };
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText(settingsFile), old);
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
    EXPECT_THAT(debugText(), HasSubstr("the file is there but could not be read whole"));
}

}  // namespace
