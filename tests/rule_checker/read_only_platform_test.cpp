// Tests of the read-only platform: every call that would change something is refused, answered as
// failed and told through the callback, and never reaches the platform it wraps; a stage's box
// goes to the callback instead of the screen; what only reads passes through.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "rule_checker/core/read_only_platform.h"
#include "tests/core/memory_platform.h"

namespace {

// Puts a read-only wrapper around an in-memory platform and compares the wrapped side before and
// after calls made through the wrapper. The parameterized test takes one table row at a time: it
// takes a snapshot of files and counters, makes the row's call, then expects a zero answer, one
// recorded call name and an equal snapshot. The recorder keeps texts of boxes and names of refused
// changes in two lists, so that one kind of report cannot pass for the other. A separate test
// sends a box and a few reads through the same wrapper.
class RecordedRefusals final : public Refusals {
public:
    void messageRefused(const char* text) override { messages.push_back(text); }
    void changeRefused(const char* call) override { changes.push_back(call); }
    std::vector<std::string> messages;
    std::vector<std::string> changes;
};

// Everything of the wrapped platform that a change would show in.
struct Effects {
    // Full path to whole content, so a file that is added, removed or rewritten makes two
    // snapshots differ.
    std::map<std::string, std::string> files;
    size_t posted = 0;
    size_t started = 0;
    size_t titles = 0;
    size_t boxes = 0;
    bool operator==(const Effects& other) const {
        return files == other.files && posted == other.posted && started == other.started && titles == other.titles &&
               boxes == other.boxes;
    }
};

// Copies the state by value, so later calls on the platform do not alter a snapshot already taken.
// Take the first one after the setup, whose files would otherwise count as changes.
Effects effectsOf(MemoryPlatform& platform) {
    Effects effects;
    for (const std::string& file : platform.filesBelow("C:\\")) effects.files[file] = platform.fileText(file);
    effects.posted = platform.postedMessages.size();
    effects.started = platform.startedPrograms.size();
    effects.titles = platform.titleHistory.size();
    effects.boxes = platform.boxes.size();
    return effects;
}

// One changing call: how it is made, and what a refusal answers.
struct ChangeCase {
    const char* name;
    const char* call;  // as the callback names it
    // Answers zero when the call was refused. The open file and the window are passed in because
    // the test must get them before its snapshot, not during the call under test.
    std::function<int(Platform& platform, FileToken readable, WindowToken window)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const ChangeCase& row, std::ostream* out) { *out << row.name; }

const ChangeCase changeCases[] = {
    {"CreateTemporaryBeside", "createTemporaryBeside",
     [](Platform& p, FileToken, WindowToken) {
         // Starts non-empty so that the test notices whether the wrapper clears it; an empty
         // buffer would pass even if the wrapper left it alone.
         char temporary[textBufferSize] = "x";
         FileToken file = p.createTemporaryBeside("C:\\app\\data\\path", temporary);
         // No file, and no name of one that might be removed later.
         return file != nullptr || temporary[0] != '\0';
     }},
    {"WriteBytes", "writeBytes", [](Platform& p, FileToken file, WindowToken) { return p.writeBytes(file, "x", 1); }},
    {"FlushFile", "flushFile", [](Platform& p, FileToken file, WindowToken) { return p.flushFile(file); }},
    {"ReplaceFile", "replaceFile",
     [](Platform& p, FileToken, WindowToken) { return p.replaceFile("C:\\app\\data\\new", "C:\\app\\data\\path"); }},
    {"DeleteFile", "deleteFile", [](Platform& p, FileToken, WindowToken) { return p.deleteFile("C:\\app\\data\\path"); }},
    {"WriteProfileText", "writeProfileText",
     [](Platform& p, FileToken, WindowToken) {
         // The file in the test holds HashSize=9973, so a 7 that got through would show in the
         // snapshot's file text.
         return p.writeProfileText("C:\\app\\mavrelScan.ini", "GENERAL", "HashSize", "7");
     }},
    {"PostMessage", "postMessage", [](Platform& p, FileToken, WindowToken w) { return p.postMessage(w, 0x8004); }},
    {"SetWindowText", "setWindowText", [](Platform& p, FileToken, WindowToken w) { return p.setWindowText(w, "8 x"); }},
    {"StartProgram", "startProgram", [](Platform& p, FileToken, WindowToken) { return p.startProgram(".\\mavrel.exe"); }},
};

class ReadOnlyChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ReadOnlyChanges, AreRefusedToldAndNeverReachTheWrappedPlatform) {
    const ChangeCase& row = GetParam();
    MemoryPlatform inner;
    inner.addFile("C:\\app\\data\\path", "old\r\n");
    inner.addFile("C:\\app\\data\\new", "new\r\n");
    inner.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\nHashSize=9973\r\n");
    // Without a main window findWindow would have no token to give, and the post and title rows
    // would have no target.
    inner.openMainWindow(-1);
    RecordedRefusals refusals;
    ReadOnlyPlatform guard(inner, refusals);
    FileToken readable = guard.openForReading("C:\\app\\data\\path");
    ASSERT_NE(readable, nullptr);
    WindowToken window = guard.findWindow("mavrelMainWindow");
    ASSERT_NE(window, 0u);
    std::vector<int> callsBefore;
    // Counted after the opening and the window search, so those calls are already in the numbers.
    // The vector is indexed by the value of Call, which is why the loop runs over the whole range
    // from 0.
    for (int call = 0; call < int(Call::count); ++call) callsBefore.push_back(inner.calls(Call(call)));
    Effects before = effectsOf(inner);

    EXPECT_EQ(row.make(guard, readable, window), 0) << "a refused change answers as failed";
    // Compares the whole list, so a refusal told twice or under another name fails too.
    EXPECT_EQ(refusals.changes, std::vector<std::string>{row.call});
    EXPECT_TRUE(effectsOf(inner) == before) << "the change reached the wrapped platform";
    // A call can arrive and leave no trace in the snapshot, as a flush does, so the call counts
    // are compared as well. The title call is not in this list; the snapshot's count of titles
    // covers it.
    for (Call call : {Call::createTemporary, Call::writeBytes, Call::flushFile, Call::replaceFile, Call::deleteFile,
                      Call::writeProfileText, Call::postMessage, Call::startProgram}) {
        EXPECT_EQ(inner.calls(call), callsBefore[int(call)]) << callName(call) << " reached the wrapped platform";
    }
    EXPECT_TRUE(refusals.messages.empty());
    guard.closeFile(readable);
    // Zero shows that the close went through to the wrapped platform and that the changing call
    // left no file open there.
    EXPECT_EQ(inner.openFiles(), 0u);
}

// The row's name ends the test's name, as in
// EveryChange/ReadOnlyChanges.AreRefusedToldAndNeverReachTheWrappedPlatform/FlushFile. GoogleTest
// needs these names to be unique and without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(EveryChange, ReadOnlyChanges, ::testing::ValuesIn(changeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& row) { return std::string(row.param.name); });

TEST(ReadOnlyPlatform, AStagesBoxGoesToTheCallbackAndWhatReadsPassesThrough) {
    MemoryPlatform inner;
    inner.addFile("C:\\app\\data\\path", "old\r\n");
    inner.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\nHashSize=7\r\n");
    RecordedRefusals refusals;
    ReadOnlyPlatform guard(inner, refusals);
    guard.showMessageBox("The folder is too long.\nNothing was scanned.", "mavrelScan", MessageIcon::error);
    EXPECT_EQ(refusals.messages, std::vector<std::string>{"The folder is too long.\nNothing was scanned."});
    EXPECT_TRUE(inner.boxes.empty());

    EXPECT_EQ(guard.pathExists("C:\\app\\data\\path"), 1);
    // The fallback is 0, so the 7 must have come from the file.
    EXPECT_EQ(guard.profileInt("C:\\app\\mavrelScan.ini", "GENERAL", "HashSize", 0), 7);
    FileToken file = guard.openForReading("C:\\app\\data\\path");
    ASSERT_NE(file, nullptr);
    // Zeroed and longer than the five bytes of the file, so the text read is still terminated for
    // the string comparison below.
    char bytes[8] = {};
    EXPECT_EQ(guard.readBytes(file, bytes, sizeof bytes), 5u);
    EXPECT_STREQ(bytes, "old\r\n");
    guard.closeFile(file);
    EXPECT_TRUE(refusals.changes.empty());
}

}  // namespace
