// The argument text, folder and console command that kestrun plans for a command line, decided
// by the platform's own PathGetArgsA, PathUnquoteSpacesA and PathRemoveFileSpecA under Wine.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console_launcher/launch_plan.h"

namespace {

const std::string launcher = "\"C:\\Program Files\\kestrun\\kestrun.exe\"";

struct PlanCase {
    std::string name;
    std::string commandLine;
    PlanResult result;
    std::string argumentText;
    std::string folder;
};

std::string consoleCommandFor(const PlanCase& row) {
    return row.result == PlanResult::ready ? "cmd.exe /k " + row.argumentText : "";
}

std::vector<PlanCase> planCases() {
    // A folder name whose last byte is 0x5C ("\") as the second byte of a code page 932
    // character; the character is one path component, not a separator.
    const std::string kanjiFolder = "C:\\\x95\x5c";
    // 496 characters behind the launcher's 22 and one blank make a command line of 519.
    const std::string longest(maxTextLength - launcher.size() - 1, 'x');
    const std::string longestArguments(maxArgumentTextLength, 'y');
    return {
        {"NoArguments", launcher, PlanResult::noArguments, "", ""},
        {"UnquotedProgramAlone", "C:\\Tools\\kestrun.exe", PlanResult::noArguments, "", ""},
        {"OneBlank", launcher + " ", PlanResult::noArguments, "", ""},
        {"TwoBlanks", launcher + "  ", PlanResult::ready, " ", ""},
        {"TwoBlanksAndACommand", launcher + "  C:\\Work\\build.bat", PlanResult::ready, " C:\\Work\\build.bat",
         " C:\\Work"},
        {"QuotedPathWithBlanksAlone", launcher + " \"C:\\My Tools\\run it.bat\"", PlanResult::ready,
         "\"C:\\My Tools\\run it.bat\"", "C:\\My Tools"},
        {"QuotedPathWithArguments", launcher + " \"C:\\My Tools\\run.bat\" one two", PlanResult::ready,
         "\"C:\\My Tools\\run.bat\" one two", "\"C:\\My Tools"},
        {"QuotedPathWithArgumentsEndingInAQuote", launcher + " \"C:\\My Tools\\run.bat\" \"D:\\out\\x.txt\"",
         PlanResult::ready, "\"C:\\My Tools\\run.bat\" \"D:\\out\\x.txt\"", "C:\\My Tools\\run.bat\" \"D:\\out"},
        {"QuotedPathWithQuotedArgumentWithoutBackslash", launcher + " \"C:\\My Tools\\run.bat\" \"two\"",
         PlanResult::ready, "\"C:\\My Tools\\run.bat\" \"two\"", "C:\\My Tools"},
        {"UnquotedPathWithArgumentsWithoutBackslash", launcher + " C:\\Work\\run.bat one two", PlanResult::ready,
         "C:\\Work\\run.bat one two", "C:\\Work"},
        {"BareProgramName", launcher + " notepad.exe readme.txt", PlanResult::ready, "notepad.exe readme.txt", ""},
        {"DriveRoot", launcher + " C:\\run.bat", PlanResult::ready, "C:\\run.bat", "C:\\"},
        {"SingleLeadingBackslash", launcher + " \\run.bat", PlanResult::ready, "\\run.bat", "\\"},
        {"TrailByteBackslashInAFolderName", launcher + " " + kanjiFolder + "\\run.bat", PlanResult::ready,
         kanjiFolder + "\\run.bat", kanjiFolder},
        {"CommandLineOf519", launcher + " " + longest, PlanResult::ready, longest, ""},
        {"CommandLineOf520", launcher + " " + longest + "x", PlanResult::commandLineTooLong, "", ""},
        {"ArgumentTextOf508", "k " + longestArguments, PlanResult::ready, longestArguments, ""},
        {"ArgumentTextOf509", "k " + longestArguments + "y", PlanResult::argumentTextTooLong, "", ""},
    };
}

void PrintTo(const PlanCase& row, std::ostream* out) { *out << row.name; }

class LaunchPlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(LaunchPlanTest, DerivesArgumentTextFolderAndConsoleCommand) {
    const PlanCase& row = GetParam();
    LaunchPlan plan;
    ASSERT_EQ(makeLaunchPlan(row.commandLine.c_str(), plan), row.result);
    if (row.result == PlanResult::ready) {
        EXPECT_EQ(std::string(plan.argumentText), row.argumentText);
        EXPECT_EQ(std::string(plan.folder), row.folder);
    }
    EXPECT_EQ(std::string(plan.consoleCommand), consoleCommandFor(row));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, LaunchPlanTest, testing::ValuesIn(planCases()),
                         [](const testing::TestParamInfo<PlanCase>& row) { return row.param.name; });

}  // namespace
