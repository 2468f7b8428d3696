// Tests of the report of the check: every rule line with counts that add up to the list, the
// names the listings left out, the warnings of lines that do nothing or hold a trap, each on its
// line, and a run that would not write the list, told first.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/crlf_lines.h"
#include "tests/rule_checker/check_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(CheckReport, ReportOfTheExampleGivesEveryLineAndCountsThatAddUp) {
    CheckResult result = check(basicExample(), {});
    // ElementsAre demands exactly these lines in this order, so a new or reworded report line has
    // to be entered here too. The one warning comes about because draft.tmp meets !*.tmp but no
    // scan's pattern, which leaves the exclusion nothing to take out.
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("ScanRule.ini:3  literal  +C:\\Windows\\notepad.exe  -> 1 entry",
                            "ScanRule.ini:5  flat scan  *.\\library\\tools,*.exe  -> 1 entry, 1 folder walked, kept "
                            "tree walks out of 1 folder",
                            "ScanRule.ini:7  tree scan  .\\library,*.txt,\\  -> 5 entries (of 6 found), 3 folders "
                            "walked",
                            "ScanRule.ini:9  skip folder  -.\\library\\archive  -> kept walks out of 1 folder",
                            "ScanRule.ini:11  exclusion  !*.tmp  -> left 0 entries out  WARNING: it leaves nothing out",
                            "Merge:", "  old list: 3 lines, the first 2 are the priority stock",
                            "  priority stock kept at their lines: 1",
                            "  priority stock dropped as gone: 1", "  repeats dropped: 1", "  excluded: 0",
                            "  left out, names that cannot be written in the code page: 0",
                            "  the list would hold: 8 lines (7 from rule lines, 1 kept old lines)",
                            "  against the current list: 7 added, 2 removed", "Warnings: 1"));
    EXPECT_EQ(result.exitCode, checkFindings);
}

TEST(CheckReport, ReportCountsTheNamesTheListingsLeftOut) {
    // Two folders whose names the code page cannot spell: one with a short name of its own, which
    // is listed under it, and one without, which the listing leaves out.
    MemoryPlatform platform;
    basicExample().build(platform);
    platform.addForeignEntry("C:\\app\\library\\notes", "caf\u00E9", "CAF_~1", true);
    platform.addForeignEntry("C:\\app\\library\\notes", "\uD55C", "", true);
    CheckResult result = check(platform, {});
    EXPECT_THAT(crlfLines(result.out), Contains("  left out, names that cannot be written in the code page: 1"));
    EXPECT_THAT(crlfLines(result.out), Contains("  the list would hold: 9 lines (8 from rule lines, 1 kept old lines)"));
}

// Five rule lines, each idle for another reason: C\Data has no colon as its second character,
// C:\missing is not in the fixture, C:\empty exists but holds nothing, C:\nowhere lies on no walk,
// and the last line has no comma and so no pattern. Report line i answers for rule line i + 1.
TEST(CheckReport, ReportWarnsOfWhatDoesNothing) {
    Fixture fixture;
    fixture.rules = "C\\Data,*.txt\r\n*C:\\missing,*.txt\r\nC:\\empty,*.txt\r\n-C:\\nowhere\r\nC:\\empty\r\n";
    fixture.folders = {"C:\\empty"};
    CheckResult result = check(fixture, {});
    std::vector<std::string> lines = crlfLines(result.out);
    // ASSERT ends the test when the report is too short, since the indexing below would read past
    // the end of the vector.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_THAT(lines[0], HasSubstr("of no kind  C\\Data,*.txt  ->  WARNING: a line of no kind does nothing: a tree line "
                                    "needs \\ or . first, or a drive's : as its second character"));
    EXPECT_THAT(lines[1], HasSubstr("WARNING: the base folder C:\\missing does not exist"));
    EXPECT_THAT(lines[2], HasSubstr("WARNING: the scan matched nothing"));
    EXPECT_THAT(lines[3], HasSubstr("WARNING: never met on any walk"));
    EXPECT_THAT(lines[4], HasSubstr("WARNING: no pattern, so nothing is scanned"));
    // The total catches a further warning, which the substring matches above would let through.
    EXPECT_EQ(lines.back(), "Warnings: 5");
    EXPECT_EQ(result.exitCode, checkFindings);
}

// The warnings that name a trap of the rules, each on the line it concerns.
TEST(CheckReport, ReportWarnsOfTrapsOnTheirLines) {
    const struct {
        const char* name;
        std::string rules;
        const char* commandLine;  // rule text given with --rules, or nullptr
        const char* line;         // the start of the report line that warns
        const char* warning;
    } rows[] = {
        {"ByteOrderMark", "\xEF\xBB\xBF+C:\\d\\a.txt\r\n", nullptr, "ScanRule.ini:1  of no kind",
         "WARNING: it begins with a UTF-8 byte-order mark"},
        {"BareLineFeeds", "; rules\r\n+C:\\d\\a.txt\n+C:\\d\\b.txt\n", nullptr, "ScanRule.ini:2  line ends  -> 2 lines end",
         "WARNING: mavrelScan ends a line at a bare LF as at CR LF"},
        {"LeadingBlank", " C:\\d,*.txt\r\n", nullptr, "ScanRule.ini:1  of no kind",
         "WARNING: it begins with a blank or a tab"},
        {"LeadingTab", "\tC:\\d,*.txt\r\n", nullptr, "ScanRule.ini:1  of no kind",
         "WARNING: it begins with a blank or a tab"},
        {"QuotesKeptFromTheCommandLine", "", "\"+C:\\d\\a.txt\"", "command-line  of no kind",
         "WARNING: it begins with a double quote"},
        {"BlankBeforeSemicolon", "C:\\d,*.h ; *.hpp\r\n", nullptr, "ScanRule.ini:1  tree scan",
         "the pattern *.h ; *.hpp ends in a blank or a dot"},
        {"TrailingDot", "*C:\\d,readme.\r\n", nullptr, "ScanRule.ini:1  flat scan", "the pattern readme. ends in a blank or a dot"},
        {"SkipFolderWithTrailingBackslash", "C:\\d,*\r\n-C:\\d\\sub\\\r\n", nullptr, "ScanRule.ini:2  skip folder",
         "WARNING: never met on any walk: it ends in \\"},
        {"SkipFolderWithTrailingBlank", "C:\\d,*\r\n-C:\\d\\sub \r\n", nullptr, "ScanRule.ini:2  skip folder",
         "WARNING: never met on any walk: it ends in a blank"},
        {"ExclusionThatLeavesNothingOut", "C:\\d,*.h\r\n!*.bak\r\n", nullptr, "ScanRule.ini:2  exclusion",
         "WARNING: it leaves nothing out"},
        {"FolderAWalkCouldNotList", "C:\\d,*\r\n", nullptr, "ScanRule.ini:1  tree scan",
         "1 folder could not be listed, so nothing below it is listed; the first: C:\\d\\locked"},
        {"BaseFolderThatCannotBeListed", "C:\\d\\locked,*\r\n", nullptr, "ScanRule.ini:1  tree scan",
         "WARNING: the base folder C:\\d\\locked cannot be listed"},
        {"OneEntryUnderTwoSpellings", "+C:\\app\\x.txt\r\n+.\\x.txt\r\n", nullptr, "ScanRule.ini:2  literal",
         "WARNING: 1 entry it lists is in the list under another spelling too: .\\x.txt and C:\\app\\x.txt"},
    };
    // The rows share one tree, so a rule over C:\d also meets the folder locked and can draw a
    // warning that the row is not about. That is why a row gives the start of the line it means
    // and not the warning alone.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture fixture;
        fixture.rules = row.rules;
        fixture.files = {"C:\\d\\a.h", "C:\\d\\b.hpp", "C:\\d\\readme", "C:\\d\\sub\\c.txt", "C:\\d\\locked\\x.txt",
                         "C:\\app\\x.txt"};
        fixture.unlistable = {"C:\\d\\locked"};
        MemoryPlatform platform;
        fixture.build(platform);
        std::vector<std::string> arguments;
        if (row.commandLine) arguments = {"--rules", row.commandLine};
        CheckResult result = check(platform, arguments);
        std::string warned;
        // rfind with position 0 is a test for a prefix. The last line that fits wins; when none
        // fits, warned stays empty, the match below fails and the whole report is printed.
        for (const std::string& line : crlfLines(result.out)) {
            if (line.rfind(row.line, 0) == 0) warned = line;
        }
        EXPECT_THAT(warned, HasSubstr(row.warning)) << result.out;
        EXPECT_EQ(result.exitCode, checkFindings);
    }
}

// A run that would end with exit code 2 is told first, and the check ends with 1.
TEST(CheckReport, ARunThatWouldNotWriteTheListIsToldFirst) {
    const struct {
        const char* name;
        // A nullptr marks the row that depends on maxTemporaryFolderLength; the loop puts deep and
        // tooLong in place of its path and its cause.
        const char* pathFilePath;
        // Called after build(), once for the checks and once for the real run, so that both meet
        // the same trouble. The lambdas capture nothing and so convert to this plain pointer.
        void (*prepare)(MemoryPlatform&);
        const char* cause;
    } rows[] = {
        {"FolderThatDoesNotExist", ".\\nowhere\\path", [](MemoryPlatform&) {},
         "the folder .\\nowhere of the path list .\\nowhere\\path does not exist"},
        {"FolderThatCannotBeRead", ".\\data\\path", [](MemoryPlatform& p) { p.makeUnlistable("C:\\app\\data"); },
         "the folder .\\data of the path list .\\data\\path cannot be read"},
        {"FolderTooLongForTheTemporaryFile", nullptr, [](MemoryPlatform&) {}, nullptr},
    };
    // One character longer than a folder that a temporary file can be made in.
    const std::string deep = "C:\\" + std::string(maxTemporaryFolderLength + 1 - 3, 'f');
    const std::string tooLong = "is longer than " + std::to_string(maxTemporaryFolderLength) + " characters";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture fixture = basicExample();
        std::string listPath = row.pathFilePath ? row.pathFilePath : deep + "\\path";
        // The line joins the example's own settings, and build() puts [GENERAL] before them all,
        // so it lands in that section.
        fixture.settings += "PathFilePath=" + listPath + "\r\n";
        MemoryPlatform platform;
        fixture.build(platform);
        // The long folder is created so that its length, and not its absence, is the trouble.
        if (!row.pathFilePath) platform.addFolder(deep);
        row.prepare(platform);
        // One platform serves the three checks below, which works because check() asserts that
        // each leaves the folder as it was.
        CheckResult report = check(platform, {});
        const std::string first = crlfLines(report.out).at(0);
        EXPECT_EQ(first.rfind("WARNING: mavrelScan would end with exit code 2 and leave the old list as it is: ", 0), 0u);
        const std::string cause = row.cause ? row.cause : tooLong;
        EXPECT_THAT(first, HasSubstr(cause));
        EXPECT_EQ(report.exitCode, checkFindings);
        // With --list and --why the cause is expected on the error stream, not as the first line
        // of the output.
        CheckResult list = check(platform, {"--list"});
        EXPECT_THAT(list.error, HasSubstr(cause));
        EXPECT_EQ(list.exitCode, checkFindings);
        // The flat scan lists edit.exe, a verdict that gives checkClean when the list can be
        // written. Here the list that cannot be written turns the same question into
        // checkFindings.
        CheckResult why = check(platform, {"--why", ".\\library\\tools\\edit.exe"});
        EXPECT_THAT(why.error, HasSubstr(cause));
        EXPECT_EQ(why.exitCode, checkFindings);

        // The real run over the same folder does end so.
        MemoryPlatform real;
        // The real run gets a platform of its own, built and prepared in the same steps, so its
        // exit code shows that the warning foretells what a run does.
        fixture.build(real);
        if (!row.pathFilePath) real.addFolder(deep);
        row.prepare(real);
        auto run = std::make_unique<ScanRun>();
        initRun(*run, real);
        EXPECT_EQ(runToExitCode(*run, ProgressDisplays{}), exitPathListNotWritten);
    }
}

}  // namespace
