// Tests of the report of the check: every rule line with counts that add up to the list, the
// names the listings left out, and the warnings of lines that do nothing.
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

TEST(CheckReport, ReportOfTheExampleGivesEveryLineAndCountsThatAddUp) {
    CheckResult result = check(basicExample(), {});
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("ScanRule.ini:3  literal  +C:\\Windows\\notepad.exe  -> 1 entry",
                            "ScanRule.ini:5  flat scan  *.\\library\\tools,*.exe  -> 1 entry, 1 folder walked, kept "
                            "tree walks out of 1 folder",
                            "ScanRule.ini:7  tree scan  .\\library,*.txt,\\  -> 5 entries (of 6 found), 3 folders "
                            "walked",
                            "ScanRule.ini:9  skip folder  -.\\library\\archive  -> kept walks out of 1 folder",
                            "ScanRule.ini:11  exclusion  !*.tmp  -> left 0 entries out", "Merge:",
                            "  old list lines read: 2", "  priority stock kept at their lines: 1",
                            "  priority stock dropped as gone: 1", "  repeats dropped: 1", "  excluded: 0",
                            "  left out, names that cannot be written in the code page: 0",
                            "  the list would hold: 8 lines (7 from rule lines, 1 kept old lines)",
                            "  against the current list: 7 added, 2 removed", "Warnings: 0"));
    EXPECT_EQ(result.exitCode, checkClean);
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

TEST(CheckReport, ReportWarnsOfWhatDoesNothing) {
    Fixture fixture;
    fixture.rules = "C\\Data,*.txt\r\n*C:\\missing,*.txt\r\nC:\\empty,*.txt\r\n-C:\\nowhere\r\nC:\\empty\r\n";
    fixture.folders = {"C:\\empty"};
    CheckResult result = check(fixture, {});
    std::vector<std::string> lines = crlfLines(result.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_THAT(lines[0], HasSubstr("of no kind  C\\Data,*.txt  ->  WARNING: a line of no kind does nothing: a tree line "
                                    "needs \\ or . first, or a drive's : as its second character"));
    EXPECT_THAT(lines[1], HasSubstr("WARNING: the base folder does not exist or cannot be listed"));
    EXPECT_THAT(lines[2], HasSubstr("WARNING: the scan matched nothing"));
    EXPECT_THAT(lines[3], HasSubstr("WARNING: never met on any walk"));
    EXPECT_THAT(lines[4], HasSubstr("WARNING: no pattern, so nothing is scanned"));
    EXPECT_EQ(lines.back(), "Warnings: 5");
    EXPECT_EQ(result.exitCode, checkFindings);
}

}  // namespace
