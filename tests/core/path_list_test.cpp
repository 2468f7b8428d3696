// Tests of the path list: the priority stock merge, repeats and exclusions, the file's bytes, and
// that a failed write never costs the old list.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "scanner/core/path_list.h"

#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Lines = std::vector<std::string>;

class PathListTest : public ::testing::Test, public RunOnMemory {
protected:
    void SetUp() override {
        platform.addFile("C:\\t\\X");
        platform.addFile("C:\\t\\Y");
    }
};

// A whole run from rules, settings and an old list (none when absent) to the bytes of the new
// list, over the files the run may find besides C:\t\X and C:\t\Y.
struct ListCase {
    const char* name;
    Lines files;
    std::string rules;
    std::string settings;
    std::string oldList;
    bool hasOldList;
    std::string list;
};

void PrintTo(const ListCase& row, std::ostream* out) { *out << row.name; }

class PathListCaseTest : public PathListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PathListCaseTest, WritesTheListThatTheRulesAndTheOldListGive) {
    const ListCase& row = GetParam();
    for (const std::string& file : row.files) platform.addFile(file);
    rules(row.rules);
    settings("ProgressShow=0\r\n" + row.settings);
    if (row.hasOldList) oldPathList(row.oldList);
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_TRUE(platform.exists("C:\\app\\data\\path"));
    EXPECT_EQ(pathList(), row.list);
}

const std::string longA = "C:\\" + std::string(700, 'a');
const std::string longB = longA.substr(0, 650) + "b" + longA.substr(651);

INSTANTIATE_TEST_SUITE_P(
    Lists, PathListCaseTest,
    ::testing::Values(
        ListCase{"KeptOldLinesTakeTheirOwnLineNumbers", {"C:\\old\\A", "C:\\old\\C", "C:\\old\\D"}, "C:\\t,*\r\n",
                 "PriorityStockCount=3\r\n", "C:\\old\\A\r\nC:\\old\\B\r\nC:\\old\\C\r\nC:\\old\\D\r\n", true,
                 "C:\\old\\A\r\nC:\\t\\X\r\nC:\\old\\C\r\nC:\\t\\Y\r\n"},
        ListCase{"LineNumbersCountOnlyNonEmptyOldLines", {"C:\\old\\A", "C:\\old\\B"}, "C:\\t,*\r\n", "",
                 "\r\n\r\nC:\\old\\A\r\n\r\nC:\\old\\B\r\n", true, "C:\\old\\A\r\nC:\\old\\B\r\nC:\\t\\X\r\nC:\\t\\Y\r\n"},
        // A at 0, X and Y fill 1 and 2, D at 3, E at 4.
        ListCase{"OldLinesBeyondTheNewListGoToItsEnd",
                 {"C:\\old\\A", "C:\\old\\B", "C:\\old\\C", "C:\\old\\D", "C:\\old\\E"}, "C:\\t,*\r\n", "",
                 "C:\\old\\A\r\nC:\\gone\r\nC:\\gone2\r\nC:\\old\\D\r\nC:\\old\\E\r\n", true,
                 "C:\\old\\A\r\nC:\\t\\X\r\nC:\\t\\Y\r\nC:\\old\\D\r\nC:\\old\\E\r\n"},
        ListCase{"PriorityStockCountZeroKeepsNoOldLine", {"C:\\old\\A"}, "C:\\t,*\r\n", "PriorityStockCount=0\r\n",
                 "C:\\old\\A\r\n", true, "C:\\t\\X\r\nC:\\t\\Y\r\n"},
        // The tree spec finds X twice, the flat spec and the tree spec both find Y, and the
        // literal names X in other letters first.
        ListCase{"APathFoundTwiceIsWrittenOnceAtItsFirstPlace", {}, "C:\\t,*,X\r\n*C:\\t,Y\r\n+C:\\T\\x\r\n", "", "",
                 false, "C:\\T\\x\r\nC:\\t\\Y\r\n"},
        ListCase{"AnOldLineFoundAgainKeepsItsPlaceAndLetterCase", {}, "C:\\t,*\r\n", "", "c:\\T\\y\r\n", true,
                 "c:\\T\\y\r\nC:\\t\\X\r\n"},
        // Line 1 goes to place 1, behind the scan's first result, which is the same path.
        ListCase{"ASkippedOldLineLetsAScanResultMoveInFront", {}, "C:\\t,*\r\n", "", "C:\\gone\r\nc:\\t\\x\r\n", true,
                 "C:\\t\\X\r\nC:\\t\\Y\r\n"},
        ListCase{"AnExclusionPatternRemovesMatchesEverywhere", {"C:\\t\\sub\\z.tmp", "C:\\t\\keep.txt", "C:\\old\\o.TMP"},
                 "!*.tmp\r\n+literal.tmp\r\n+literal.txt\r\nC:\\t,*\r\n!*\\Y\r\n", "", "C:\\old\\o.TMP\r\n", true,
                 "literal.txt\r\nC:\\t\\X\r\nC:\\t\\sub\r\nC:\\t\\keep.txt\r\n"},
        // The first spelling is excluded, the second is a repeat of it: neither is written.
        ListCase{"AnExcludedEntryStillCountsAsSeen", {}, "+C:\\a.TMP\r\n+c:\\A.tmp\r\n!*.TMP\r\n", "", "", false, ""},
        ListCase{"EmptyOutputStillWritesAnEmptyFile", {}, "", "", "", false, ""},
        ListCase{"AnExistingEmptyListIsRewrittenLikeAnyOther", {}, "+new\r\n", "", "", true, "new\r\n"},
        ListCase{"AnEmptyLiteralIsWrittenAsOneBlankLine", {}, "+\r\n+\r\n+x\r\n", "", "", false, "\r\nx\r\n"},
        ListCase{"EntriesLongerThanAPathAreWrittenUnchangedAndToldApartWhole", {},
                 "+" + longA + "\r\n+" + longB + "\r\n+" + longA + "\r\n", "", "C:\\" + std::string(600, 'o') + "\r\n",
                 true, longA + "\r\n" + longB + "\r\n"}),
    [](const ::testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

TEST_F(PathListTest, PriorityStockCountIsComparedUnsigned) {
    for (const char* name : {"A", "B", "C"}) platform.addFile(std::string("C:\\old\\") + name);
    rules("");
    settings("ProgressShow=0\r\nPriorityStockCount=-1\r\n");
    oldPathList("C:\\old\\A\r\nC:\\old\\B\r\nC:\\old\\C\r\n");
    runToEnd();
    EXPECT_THAT(pathListLines(), ElementsAre("C:\\old\\A", "C:\\old\\B", "C:\\old\\C"));
    EXPECT_EQ(saved("PriorityStockCount"), "-1");
}

TEST_F(PathListTest, CommandLineRulesKeepTheWholeOldListInFrontUnchecked) {
    rules("");
    settings("ProgressShow=0\r\nPriorityStockCount=1\r\n");
    oldPathList("C:\\gone\\A\r\nC:\\gone\\B\r\n");
    platform.arguments = "+N";
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(pathList(), "C:\\gone\\A\r\nC:\\gone\\B\r\nN\r\n");
    EXPECT_EQ(platform.calls(Call::pathExists), 2);  // ScanRule.ini and the path list itself
}

TEST_F(PathListTest, ALargeListComesOutWholeAcrossWriteBlocks) {
    std::string rulesText, expected;
    for (int i = 0; i < 30000; ++i) {
        std::string entry = "C:\\folder\\" + std::string(40, char('a' + i % 26)) + std::to_string(i);
        rulesText += "+" + entry + "\r\n";
        expected += entry + "\r\n";
    }
    rules(rulesText);
    settings("ProgressShow=0\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_GT(platform.calls(Call::writeBytes), 1);
    EXPECT_TRUE(pathList() == expected) << "the list differs";
}

TEST_F(PathListTest, ARelativePathListFileResolvesAgainstTheProgramFolder) {
    platform.addFolder("C:\\app\\lists");
    rules("+x\r\n");
    settings("ProgressShow=0\r\nPathFilePath=lists\\mine.txt\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText("C:\\app\\lists\\mine.txt"), "x\r\n");
}

TEST_F(PathListTest, AListPathThroughAFolderWrittenWithATrailingDotIsWrittenThere) {
    rules("+x\r\n");
    settings("ProgressShow=0\r\nPathFilePath=.\\data.\\mine\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText("C:\\app\\data\\mine"), "x\r\n");
    EXPECT_THAT(platform.list("C:\\app\\data"), ElementsAre("mine"));
}

TEST_F(PathListTest, AListInAFolderWhoseNameEndsInASecondByte0x5CIsWrittenThere) {
    // 0x95 0x5C is one character; its second byte is no separator.
    platform.addFolder("C:\\app\\\x95\x5C");
    rules("+x\r\n");
    settings("ProgressShow=0\r\nPathFilePath=.\\\x95\x5C\\list\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText("C:\\app\\\x95\x5C\\list"), "x\r\n");
    EXPECT_THAT(platform.list("C:\\app\\\x95\x5C"), ElementsAre("list"));
}

// The merge and the write work over the platform and the heap alone, and answer what happened.
TEST(PathListStages, MergeAndWriteAnswerWithoutARun) {
    MemoryPlatform platform;
    Heap heap;
    heap.platform = &platform;
    platform.addFile("C:\\l\\path", "C:\\k\r\nC:\\gone\r\nC:\\k2\r\n");
    platform.addFile("C:\\k");
    StringList output;
    create(output, heap, 2);
    append(output, "C:\\new");
    append(output, "C:\\new.tmp");
    EXPECT_EQ(mergePriorityStock(platform, heap, "C:\\l\\path", RuleSource::RuleFile, 2, output), OldPathList::merged);
    EXPECT_EQ(mergePriorityStock(platform, heap, "C:\\l\\none", RuleSource::RuleFile, 2, output), OldPathList::absent);
    platform.failNext(Call::readBytes);
    EXPECT_EQ(mergePriorityStock(platform, heap, "C:\\l\\path", RuleSource::CommandLine, 2, output),
              OldPathList::unreadable);
    ASSERT_EQ(output.count, 3u);
    EXPECT_STREQ(output.items[0], "C:\\k");

    PathSet seen;
    ASSERT_EQ(create(seen, heap, 7), 1);
    StringList exclusions;
    create(exclusions, heap, 2);
    append(exclusions, "*.tmp");
    NewPathListFile newFile;
    EXPECT_EQ(writePathList(platform, heap, "C:\\missing\\path", output, seen, exclusions, newFile),
              PathListWrite::notMade);
    EXPECT_EQ(writePathList(platform, heap, "C:\\l\\path", output, seen, exclusions, newFile), PathListWrite::written);
    EXPECT_EQ(platform.fileText("C:\\l\\path"), "C:\\k\r\nC:\\new\r\n");
    EXPECT_THAT(platform.list("C:\\l"), ElementsAre("path"));
    EXPECT_EQ(newFile.file, nullptr);
    EXPECT_STREQ(newFile.path, "");
}

// Every way the new list can fail to reach its place leaves the old one byte for byte, leaves no
// temporary file, still restarts the main application and saves the settings, and ends with 2.
struct WriteFailure {
    const char* name;
    Call call;
    const char* pathFilePath;
};

class PathListFailureTest : public PathListTest, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(PathListFailureTest, KeepsTheOldListAndEndsWithTwo) {
    const WriteFailure& failure = GetParam();
    platform.addFolder("C:\\app\\data\\path.d");
    std::string oldBytes = "C:\\t\\X\r\nold line\r\n";
    oldPathList(oldBytes);
    platform.addFile("C:\\app\\data\\path.d\\path", oldBytes);
    std::string rulesText;
    // Enough for several write blocks, so that a write can fail part-way.
    for (int i = 0; i < 40000; ++i) rulesText += "+new entry number " + std::to_string(i) + std::string(50, '.') + "\r\n";
    rules(rulesText);
    settings("ProgressShow=0\r\nPathFilePath=" + std::string(failure.pathFilePath) + "\r\n");
    if (failure.call != Call::count) platform.failNext(failure.call, failure.call == Call::writeBytes ? 2 : 1);
    platform.openMainWindow();

    EXPECT_EQ(runToEnd(), 2);
    EXPECT_TRUE(pathList() == oldBytes) << "the old list changed";
    EXPECT_TRUE(platform.fileText("C:\\app\\data\\path.d\\path") == oldBytes) << "the old list changed";
    EXPECT_THAT(platform.filesBelow("C:\\app\\data"),
                UnorderedElementsAre("C:\\app\\data\\path", "C:\\app\\data\\path.d\\path"));
    EXPECT_THAT(platform.startedPrograms, ElementsAre(".\\mavrel.exe"));
    EXPECT_EQ(saved("PathFilePath"), failure.pathFilePath);
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_EQ(platform.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathListFailureTest,
    ::testing::Values(WriteFailure{"FolderMissing", Call::count, ".\\missing\\path"},
                      WriteFailure{"NameIsAFolder", Call::count, ".\\data\\path.d"},
                      WriteFailure{"CreateFails", Call::createTemporary, ".\\data\\path"},
                      WriteFailure{"WriteFailsPartWay", Call::writeBytes, ".\\data\\path.d\\path"},
                      WriteFailure{"FlushFails", Call::flushFile, ".\\data\\path"},
                      WriteFailure{"ReplaceFails", Call::replaceFile, ".\\data\\path"}),
    [](const ::testing::TestParamInfo<WriteFailure>& row) { return std::string(row.param.name); });

// A folder that leaves no room for a temporary file's name within the 260 characters of a path
// cannot take a new list, though the old one in it reads as usual.
TEST_F(PathListTest, AListInAFolderTooDeepForATemporaryFileIsKeptAndTheRunEndsWithTwo) {
    const std::string deep = "C:\\app\\" + std::string(maxTemporaryFolderLength + 1 - 7, 'd');
    const std::string oldBytes = "C:\\t\\X\r\nold line\r\n";
    platform.addFile(deep + "\\path", oldBytes);
    rules("+new\r\n");
    settings("ProgressShow=0\r\nPathFilePath=" + deep + "\\path\r\n");
    EXPECT_EQ(runToEnd(), 2);
    EXPECT_TRUE(platform.fileText(deep + "\\path") == oldBytes) << "the old list changed";
    EXPECT_THAT(platform.list(deep), ElementsAre("path"));
    EXPECT_EQ(saved("PathFilePath"), deep + "\\path");
}

TEST_F(PathListTest, AnExistenceTestThatFailsAfterTheListWasReadKeepsThePriorityStock) {
    platform.addFile("C:\\old\\A");
    rules("C:\\t,*\r\n");
    settings("ProgressShow=0\r\n");
    oldPathList("C:\\old\\A\r\n");
    platform.failNext(Call::pathExists, 2);  // the first test is the rule file's
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(pathListLines(), ElementsAre("C:\\old\\A", "C:\\t\\X", "C:\\t\\Y"));
}

TEST_F(PathListTest, AnOldListThatCannotBeReadIsNotReplaced) {
    rules("+new\r\n");
    settings("ProgressShow=0\r\n");
    oldPathList("C:\\t\\X\r\n");
    platform.failNext(Call::readBytes, 2);  // the first read is the rule file's
    EXPECT_EQ(runToEnd(), 2);
    EXPECT_EQ(pathList(), "C:\\t\\X\r\n");
    EXPECT_THAT(platform.filesBelow("C:\\app\\data"), ElementsAre("C:\\app\\data\\path"));
}

// The old list is read in pieces, and with rules from the rule file only as far as the priority
// stock reaches. Whatever the pieces, the kept lines must be those that splitting the whole file
// at CR LF would give.
struct PieceCase {
    const char* name;
    std::string oldList;
    uint32_t priorityStockCount;
};

void PrintTo(const PieceCase& row, std::ostream* out) { *out << row.name; }

// Old lines of paths that exist, laid out so that chosen bytes fall where a case wants them.
class OldListText {
public:
    // A line of the given length in bytes, then its separator.
    OldListText& line(size_t length, const std::string& separator = "\r\n") {
        std::string path = "C:\\o\\" + std::to_string(next_++) + "_";
        path.resize(length < path.size() ? path.size() : length, 'p');
        text_ += path + separator;
        return *this;
    }
    // Lines up to offset, the last of them as long as it takes for its separator to begin there.
    OldListText& lineEndingAt(size_t offset, const std::string& separator = "\r\n") {
        while (offset - text_.size() > 800) line(400);
        return line(offset - text_.size(), separator);
    }
    OldListText& raw(const std::string& bytes) {
        text_ += bytes;
        return *this;
    }
    OldListText& linesUpTo(size_t offset) {
        while (text_.size() + 402 < offset) line(400);
        return *this;
    }
    std::string text() const { return text_; }
    // The non-empty lines so far, as splitting at CR LF gives them.
    uint32_t lineCount() const { return uint32_t(splitAtCrLf(text_).size()); }

    static Lines splitAtCrLf(const std::string& text) {
        Lines lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            if (end > start) lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

private:
    std::string text_;
    int next_ = 0;
};

constexpr size_t piece = oldListReadPiece;

PieceCase pieceCase(const char* name, const OldListText& lines, uint32_t count) {
    return PieceCase{name, lines.text(), count};
}

std::vector<PieceCase> pieceCases() {
    std::vector<PieceCase> cases;
    OldListText a;
    a.lineEndingAt(piece - 2);
    cases.push_back(pieceCase("WantedLineEndsWithThePiece", OldListText(a).linesUpTo(2 * piece), a.lineCount()));
    OldListText b;
    b.lineEndingAt(piece - 1);
    cases.push_back(pieceCase("WantedLineEndsAcrossPieces", OldListText(b).linesUpTo(2 * piece), b.lineCount()));
    cases.push_back(pieceCase("LineEndAcrossPiecesBeforeTheWantedOne", OldListText(b).linesUpTo(2 * piece),
                              b.lineCount() + 3));
    OldListText c;
    c.lineEndingAt(piece - 1, "\rx").line(30).linesUpTo(2 * piece);
    cases.push_back(pieceCase("CrWithoutLfAtThePieceEnd", c, c.lineCount() - 1));
    OldListText d;
    d.lineEndingAt(piece - 2, "\r\r\n").linesUpTo(2 * piece);
    cases.push_back(pieceCase("CrCrLfAtThePieceEnd", d, 1000));
    OldListText e;
    e.lineEndingAt(piece - 1).raw("\r\n\r\n").line(40).raw("\r\n").linesUpTo(2 * piece);
    cases.push_back(pieceCase("EmptyLinesAcrossPieces", e, OldListText(e).lineCount()));
    OldListText f;
    f.line(40).line(40).raw(std::string(1, '\0')).line(40).linesUpTo(2 * piece);
    cases.push_back(pieceCase("ZeroByteInTheFirstPiece", f, 1000));
    OldListText g;
    g.linesUpTo(piece + 100).raw(std::string("C:\\o\\cut") + '\0' + "off\r\n").linesUpTo(2 * piece);
    cases.push_back(pieceCase("ZeroByteInALaterPiece", g, 100000));
    OldListText h;
    h.linesUpTo(3 * piece + 7).raw("C:\\o\\last");
    cases.push_back(pieceCase("FewerLinesThanWanted", h, 1000000));
    cases.push_back(pieceCase("NoLineWanted", h, 0));
    return cases;
}

class OldListPieceTest : public ::testing::TestWithParam<PieceCase>, public RunOnMemory {};

TEST_P(OldListPieceTest, KeepsTheLinesThatTheWholeFileGives) {
    const PieceCase& row = GetParam();
    // Every line of the file exists, those behind a zero byte too: none may be kept by mistake.
    for (const std::string& line : OldListText::splitAtCrLf(row.oldList)) {
        size_t zero = line.find('\0');
        if (zero > 0) platform.addFile(line.substr(0, zero));
        if (zero != std::string::npos && zero + 1 < line.size()) platform.addFile(line.substr(zero + 1));
    }
    rules("");
    settings("ProgressShow=0\r\nPriorityStockCount=" + std::to_string(row.priorityStockCount) + "\r\n");
    oldPathList(row.oldList);
    EXPECT_EQ(runToEnd(), 0);
    Lines all = OldListText::splitAtCrLf(row.oldList.substr(0, row.oldList.find('\0')));
    std::string expected;
    for (size_t i = 0; i < all.size() && i < row.priorityStockCount; ++i) expected += all[i] + "\r\n";
    EXPECT_EQ(pathList(), expected);
}

INSTANTIATE_TEST_SUITE_P(Pieces, OldListPieceTest, ::testing::ValuesIn(pieceCases()),
                         [](const ::testing::TestParamInfo<PieceCase>& row) { return std::string(row.param.name); });

// A read that fails keeps the old list when the lines it would have given could be kept, and does
// not matter once the priority stock has all its lines.
struct ReadFailureCase {
    const char* name;
    uint32_t priorityStockCount;
    int exitCode;
};

void PrintTo(const ReadFailureCase& row, std::ostream* out) { *out << row.name; }

class OldListReadFailureTest : public ::testing::TestWithParam<ReadFailureCase>, public RunOnMemory {};

TEST_P(OldListReadFailureTest, KeepsTheOldListOnlyWhenItsKeptLinesAreAtStake) {
    OldListText lines;
    lines.linesUpTo(3 * piece);
    for (const std::string& line : OldListText::splitAtCrLf(lines.text())) platform.addFile(line);
    rules("");
    settings("ProgressShow=0\r\nPriorityStockCount=" + std::to_string(GetParam().priorityStockCount) + "\r\n");
    oldPathList(lines.text());
    platform.failNext(Call::readBytes, 2);  // the second piece
    EXPECT_EQ(runToEnd(), GetParam().exitCode);
    if (GetParam().exitCode == 2) {
        EXPECT_EQ(pathList(), lines.text());
    } else {
        EXPECT_EQ(pathList(), OldListText::splitAtCrLf(lines.text())[0] + "\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(ReadFailures, OldListReadFailureTest,
                         ::testing::Values(ReadFailureCase{"KeptLinesInTheFailedPiece", 100000, 2},
                                           ReadFailureCase{"KeptLinesAllInTheFirstPiece", 1, 0}),
                         [](const ::testing::TestParamInfo<ReadFailureCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
