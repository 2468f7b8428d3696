// Tests of the verdicts of --why: every reason with its deciding line, and a path that has no exact
// spelling in the code page.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "tests/common/crlf_lines.h"
#include "tests/rule_checker/check_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One question to --why and its answer. The answer is a line of five fields parted by tabs: the
// verdict, the place of the deciding line, that line's text, the reason, and the path as it was
// asked.
struct VerdictRow {
    const char* name;
    // A function and not a Fixture, so that the table holds plain pointers and a test builds just
    // the fixture it needs.
    Fixture (*fixture)();
    const char* path;
    const char* expected;  // the whole line but the path field
    const char* rulesText = nullptr;  // rule text given with --rules
};

// The list keeps the base folder as the rule writes it and adds the rest with a backslash, so the
// entry reads C:/d\a.txt.
Fixture slashedBase() { return rulesOver("C:/d,*.txt\r\n", {"C:\\d\\a.txt"}); }

// Two long names with short names of their own, a file and a folder, so that a question can use a
// short name as the last part of a path or in its middle.
Fixture longNamesWithShortOnes() {
    Fixture fixture = rulesOver("C:\\d,*\r\n", {"C:\\d\\copyright", "C:\\d\\Long folder\\x.txt"});
    fixture.shortNames = {{"C:\\d\\copyright", "COPY~ORL"}, {"C:\\d\\Long folder", "LONGFO~1"}};
    return fixture;
}

// Two ways for a walk to fail: a base folder that does not exist, and a folder below an existing
// base that cannot be listed. Each rule line has one, so the verdict has to name the right line.
Fixture walksThatCouldNotList() {
    Fixture fixture = rulesOver("C:\\missing,*.txt\r\nC:\\d,*\r\n", {"C:\\d\\a.txt", "C:\\d\\locked\\x.txt"});
    fixture.unlistable = {"C:\\d\\locked"};
    return fixture;
}

Fixture bareLineFeeds() { return rulesOver("; saved on the Unix side\n\nC:\\d,*.txt\n", {"C:\\d\\a.txt"}); }

// The semicolon does not part patterns or begin a comment here: the whole of "*.h ; *.hpp" is one
// pattern, and a.h does not match it.
Fixture blankBeforeSemicolon() { return rulesOver("C:\\d,*.h ; *.hpp\r\n", {"C:\\d\\a.h", "C:\\d\\b.hpp"}); }

Fixture byteOrderMark() { return rulesOver("\xEF\xBB\xBF" "C:\\d,*.txt\r\n", {"C:\\d\\a.txt"}); }

Fixture leadingBlank() { return rulesOver("; rules\r\n  *C:\\d,*.txt\r\n", {"C:\\d\\a.txt"}); }

// The rule file is empty, so a row that uses this has to bring its rules in rulesText.
Fixture onlyFiles() { return rulesOver("", {"C:\\d\\a.txt"}); }

// The current folder is C:\app, so both lines name one file. Only spellings that differ in letter
// case count as repeats here, as in repeatsInOtherCase; these two differ in form, and the list
// holds both.
Fixture oneEntryTwoSpellings() { return rulesOver("+C:\\app\\x.txt\r\n+.\\x.txt\r\n", {"C:\\app\\x.txt"}); }


const VerdictRow verdictRows[] = {
    {"ExampleDraftMatchesNoPattern", basicExample, ".\\library\\notes\\draft.tmp",
     "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but no pattern matches"},
    {"Excluded", excludedBackups, "c:\\d\\X.BAK", "not-listed\tScanRule.ini:2\t!*.bak\texcluded"},
    {"ExampleReadmeInTheFlatScansFolder", basicExample, ".\\library\\tools\\readme.txt",
     "not-listed\tScanRule.ini:5\t*.\\library\\tools,*.exe\tinside a flat scan's base folder, which tree walks do "
     "not enter"},
    {"ExampleArchiveIsListedButNotEntered", basicExample, ".\\library\\archive",
     "listed\tScanRule.ini:7\t.\\library,*.txt,\\\tlisted as the list spells it: .\\library\\archive"},
    {"ExampleInsideTheSkippedArchive", basicExample, ".\\library\\archive\\2019\\report.txt",
     "not-listed\tScanRule.ini:9\t-.\\library\\archive\tinside a skipped folder"},
    {"ExampleGoneOldLine", basicExample, ".\\library\\gone.txt",
     "not-listed\tdata\\path:2\t.\\library\\gone.txt\tits old line was not kept: the path no longer exists"},
    {"ExampleKeptOldLine", basicExample, ".\\library\\notes\\todo.txt",
     "listed\tdata\\path:1\t.\\library\\notes\\todo.txt\tkept at its old line"},
    {"FullPathInAnyCaseMeetsTheListsSpelling", basicExample, "c:\\APP\\library\\.\\Tools\\EDIT.exe",
     "listed\tScanRule.ini:5\t*.\\library\\tools,*.exe\tlisted as the list spells it: .\\library\\tools\\edit.exe"},
    {"ForwardSlashesAsked", basicExample, "C:/app/library/notes/Ideas.TXT",
     "listed\tScanRule.ini:7\t.\\library,*.txt,\\\tlisted as the list spells it: .\\library\\notes\\Ideas.TXT"},
    {"ForwardSlashesInTheRule", slashedBase, "c:\\D\\a.txt",
     "listed\tScanRule.ini:1\tC:/d,*.txt\tlisted as the list spells it: C:/d\\a.txt"},
    {"DetourThroughDotDot", basicExample, ".\\library\\music\\..\\notes\\Ideas.TXT",
     "listed\tScanRule.ini:7\t.\\library,*.txt,\\\tlisted as the list spells it: .\\library\\notes\\Ideas.TXT"},
    {"ShortNameOfAListedLongName", longNamesWithShortOnes, "C:\\d\\COPY~ORL",
     "listed\tScanRule.ini:1\tC:\\d,*\tlisted as the list spells it: C:\\d\\copyright"},
    {"PathThroughAShortFolderName", longNamesWithShortOnes, "c:\\d\\longfo~1\\X.TXT",
     "listed\tScanRule.ini:1\tC:\\d,*\tlisted as the list spells it: C:\\d\\Long folder\\x.txt"},
    {"InsideABaseFolderThatDoesNotExist", walksThatCouldNotList, "C:\\missing\\deeper\\b.txt",
     "not-listed\tScanRule.ini:1\tC:\\missing,*.txt\tinside a folder that does not exist: C:\\missing"},
    {"InsideAFolderTheWalkCouldNotList", walksThatCouldNotList, "C:\\d\\LOCKED\\x.txt",
     "not-listed\tScanRule.ini:2\tC:\\d,*\tinside a folder this scan could not list: C:\\d\\locked"},
    {"TheSecondSpellingOfOneEntryIsListedToo", oneEntryTwoSpellings, ".\\x.txt",
     "listed\tScanRule.ini:2\t+.\\x.txt\tlisted as the list spells it: .\\x.txt; the list holds the same entry as "
     "C:\\app\\x.txt too, from ScanRule.ini:1"},
    {"RulesWithBareLineFeeds", bareLineFeeds, "C:\\d\\a.txt",
     "listed\tScanRule.ini:3\tC:\\d,*.txt\tlisted as the list spells it: C:\\d\\a.txt"},
    {"PatternWithABlankBeforeSemicolon", blankBeforeSemicolon, "C:\\d\\a.h",
     "not-listed\tScanRule.ini:1\tC:\\d,*.h ; *.hpp\treached, but no pattern matches; this one ends in a blank or a "
     "dot, as no name does: *.h ; *.hpp"},
    {"ByteOrderMarkBeforeTheFirstLine", byteOrderMark, "C:\\d\\a.txt",
     "not-listed\tScanRule.ini:1\t\xEF\xBB\xBF" "C:\\d,*.txt\tthis line would reach it, but it is of no kind: it begins "
     "with a UTF-8 byte-order mark, which mavrelScan reads as part of the line: save the file without one, in the ANSI "
     "code page"},
    {"LineThatBeginsWithBlanks", leadingBlank, "C:\\d\\a.txt",
     "not-listed\tScanRule.ini:2\t  *C:\\d,*.txt\tthis line would reach it, but it is of no kind: it begins with a "
     "blank or a tab, and the very first character tells a line's kind"},
    {"QuotesKeptFromRules", onlyFiles, "C:\\d\\a.txt",
     "not-listed\tcommand-line\t\"+C:\\d\\a.txt\"\tthis line would reach it, but it is of no kind: it begins with a "
     "double quote: mavrelScan takes rule text on its command line byte for byte, quotes included",
     "\"+C:\\d\\a.txt\""},
    {"LiteralEntry", basicExample, "c:\\windows\\NOTEPAD.EXE",
     "listed\tScanRule.ini:3\t+C:\\Windows\\notepad.exe\tlisted as the list spells it: C:\\Windows\\notepad.exe"},
    {"ReachedButNoPatternMatches", basicExample, ".\\library\\music\\song.mp3",
     "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but no pattern matches"},
    {"ReachedButNoSuchEntry", basicExample, ".\\library\\music\\missing.txt",
     "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but its folder holds no such entry"},
    {"NoRuleReachesIt", basicExample, "D:\\elsewhere\\x.txt", "not-listed\t-\t-\tno rule reaches it"},
    {"RepeatInOtherLetterCase", repeatsInOtherCase, "C:\\d\\a.txt",
     "listed\tScanRule.ini:1\t+C:\\d\\A.txt\ta repeat of an earlier line, which the list spells C:\\d\\A.txt; this "
     "spelling came from ScanRule.ini:2"},
    {"LongerThanTheLimit", longPaths, longFile.c_str(),
     "not-listed\tScanRule.ini:1\tC:\\deep,*.txt\tlonger than the limit of 519 characters"},
    {"BeyondThePriorityStock", shortStock, "C:\\other\\kept.txt",
     "not-listed\tdata\\path:3\tC:\\other\\kept.txt\tits old line lies beyond the priority stock"},
    {"ScanNearerThanBeyondTheStock", basicExample, ".\\library\\music\\song.mp3",
     "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but no pattern matches"},
};

// Adds nothing to the base class; it gives the parameterized tests their suite name and their row
// type.
class Verdicts : public ::testing::TestWithParam<VerdictRow> {};

TEST_P(Verdicts, NameTheDecidingLineAndTheReason) {
    const VerdictRow& row = GetParam();
    std::vector<std::string> arguments = {"--why", row.path};
    // The rule text goes last, because check() takes everything behind "--rules" as rules and
    // would swallow a path placed there.
    if (row.rulesText) arguments.insert(arguments.end(), {"--rules", row.rulesText});
    CheckResult result = check(row.fixture(), arguments);
    // The whole output is compared, so a second line fails too. The last field repeats the
    // question letter for letter, even where the reason gives the list's own spelling.
    EXPECT_EQ(result.out, std::string(row.expected) + "\t" + row.path + "\r\n");
    // The search looks at position 0 alone, so "not-listed" does not count as listed although it
    // contains the word.
    bool listed = std::string(row.expected).rfind("listed", 0) == 0;
    EXPECT_EQ(result.exitCode, listed ? checkClean : checkFindings);
    EXPECT_EQ(result.error, "");
}

INSTANTIATE_TEST_SUITE_P(Reasons, Verdicts, ::testing::ValuesIn(verdictRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CheckVerdicts, APathWithoutAnExactSpellingIsNeverLookedUpAsALookalike) {
    MemoryPlatform platform;
    basicExample().build(platform);
    // "todo.txt" is what a best-fit conversion might make of the name; it is listed, the name is not.
    CheckResult result = check(platform, {"--why", ".\\library\\notes\\todo.txt", ".\\library\\notes\\t?do.txt"}, "",
                               {true, true, false});
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("listed\tdata\\path:1\t.\\library\\notes\\todo.txt\tkept at its old line\t"
                            ".\\library\\notes\\todo.txt",
                            "not-listed\t-\t-\tits name cannot be written in the code page\t.\\library\\notes\\t?do.txt"));
    // One path that is not listed is enough for checkFindings, though the other one is listed.
    EXPECT_EQ(result.exitCode, checkFindings);
}

// The lists of exact flags and short spellings run parallel to the arguments, with "--why" at
// index 0, so the path's values stand at index 1. The short spelling is a full path in other
// letter case and still meets the entry .\library\notes\CAF_~1, while the last field repeats the
// argument as it was given.
TEST(CheckVerdicts, ANameTheCodePageCannotHoldIsAnsweredByTheShortNameThatListsIt) {
    MemoryPlatform platform;
    basicExample().build(platform);
    platform.addForeignEntry("C:\\app\\library\\notes", "caf\u00E9", "CAF_~1", true);
    // The program's entry gives the short spelling of the argument, in full and in short names.
    CheckResult result = check(platform, {"--why", ".\\library\\notes\\caf?"}, "", {true, false},
                               {nullptr, "C:\\app\\LIBRARY\\notes\\CAF_~1"});
    EXPECT_EQ(result.out, "listed\tScanRule.ini:7\t.\\library,*.txt,\\\tlisted as the list spells it: "
                          ".\\library\\notes\\CAF_~1\t.\\library\\notes\\caf?\r\n");
    EXPECT_EQ(result.exitCode, checkClean);
}

// The fixture holds neither path. C:\new.txt is listed because a literal entry needs no file, and
// gone.txt because rules from the command line keep its old line; under the rule file the same
// path is dropped as gone, as the row ExampleGoneOldLine shows.
TEST(CheckVerdicts, RulesOnTheCommandLineAreNamedAsSuchAndKeepTheWholeOldList) {
    MemoryPlatform platform;
    basicExample().build(platform);
    CheckResult result = check(platform, {"--why", "C:\\new.txt", ".\\library\\gone.txt", "--rules", "+C:\\new.txt"});
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("listed\tcommand-line\t+C:\\new.txt\tlisted as the list spells it: C:\\new.txt\tC:\\new.txt",
                            "listed\tdata\\path:2\t.\\library\\gone.txt\tkept at its old line\t.\\library\\gone.txt"));
    EXPECT_EQ(result.exitCode, checkClean);
}

}  // namespace
