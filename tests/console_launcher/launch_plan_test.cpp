// The argument text, folder and console command that kestrun plans for a command line, decided
// by the platform's own PathGetArgsW, PathUnquoteSpacesW and PathRemoveFileSpecW under Wine.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console_launcher/launch_plan.h"

namespace {

const std::wstring launcher = L"\"C:\\Program Files\\kestrun\\kestrun.exe\"";

struct PlanCase {
    std::string name;
    std::wstring commandLine;
    PlanResult result;
    std::wstring argumentText;
    std::wstring folder;
};

std::wstring consoleCommandFor(const PlanCase& row) {
    return row.result == PlanResult::ready ? L"cmd.exe /k " + row.argumentText : L"";
}

std::vector<PlanCase> planCases() {
    // A folder name whose code page 932 spelling ends in the byte 0x5C (U+8868, bytes 0x95 0x5C):
    // the character is one path component, not a separator.
    const std::wstring kanjiFolder = L"C:\\\u8868";
    // Names the ANSI code page cannot hold, and a "¥" that best fit would make a separator.
    const std::wstring accentFolder = L"C:\\M\u00FAsica";
    const std::wstring yenFolder = L"C:\\a\u00A5b";
    // 496 characters behind the launcher's 22 and one blank make a command line of 519.
    const std::wstring longest(maxTextLength - launcher.size() - 1, L'x');
    const std::wstring longestArguments(maxArgumentTextLength, L'y');
    // Limits count UTF-16 units: a character beyond the basic plane takes two.
    std::wstring emoji;
    for (uint32_t i = 0; i < maxArgumentTextLength / 2; ++i) emoji += L"\U0001F600";
    return {
        {"NoArguments", launcher, PlanResult::noArguments, L"", L""},
        {"UnquotedProgramAlone", L"C:\\Tools\\kestrun.exe", PlanResult::noArguments, L"", L""},
        {"OneBlank", launcher + L" ", PlanResult::noArguments, L"", L""},
        {"TwoBlanks", launcher + L"  ", PlanResult::ready, L" ", L""},
        {"TwoBlanksAndACommand", launcher + L"  C:\\Work\\build.bat", PlanResult::ready, L" C:\\Work\\build.bat",
         L" C:\\Work"},
        {"QuotedPathWithBlanksAlone", launcher + L" \"C:\\My Tools\\run it.bat\"", PlanResult::ready,
         L"\"C:\\My Tools\\run it.bat\"", L"C:\\My Tools"},
        {"QuotedPathWithArguments", launcher + L" \"C:\\My Tools\\run.bat\" one two", PlanResult::ready,
         L"\"C:\\My Tools\\run.bat\" one two", L"\"C:\\My Tools"},
        {"QuotedPathWithArgumentsEndingInAQuote", launcher + L" \"C:\\My Tools\\run.bat\" \"D:\\out\\x.txt\"",
         PlanResult::ready, L"\"C:\\My Tools\\run.bat\" \"D:\\out\\x.txt\"", L"C:\\My Tools\\run.bat\" \"D:\\out"},
        {"QuotedPathWithQuotedArgumentWithoutBackslash", launcher + L" \"C:\\My Tools\\run.bat\" \"two\"",
         PlanResult::ready, L"\"C:\\My Tools\\run.bat\" \"two\"", L"C:\\My Tools"},
        {"UnquotedPathWithArgumentsWithoutBackslash", launcher + L" C:\\Work\\run.bat one two", PlanResult::ready,
         L"C:\\Work\\run.bat one two", L"C:\\Work"},
        {"BareProgramName", launcher + L" notepad.exe readme.txt", PlanResult::ready, L"notepad.exe readme.txt", L""},
        {"DriveRoot", launcher + L" C:\\run.bat", PlanResult::ready, L"C:\\run.bat", L"C:\\"},
        {"SingleLeadingBackslash", launcher + L" \\run.bat", PlanResult::ready, L"\\run.bat", L"\\"},
        {"TrailByteBackslashInAFolderName", launcher + L" " + kanjiFolder + L"\\run.bat", PlanResult::ready,
         kanjiFolder + L"\\run.bat", kanjiFolder},
        {"FolderTheCodePageLacks", launcher + L" \"" + accentFolder + L"\\tell.bat\"", PlanResult::ready,
         L"\"" + accentFolder + L"\\tell.bat\"", accentFolder},
        {"FolderWithAYenSign", launcher + L" " + yenFolder + L"\\tell.bat", PlanResult::ready,
         yenFolder + L"\\tell.bat", yenFolder},
        {"CommandLineOf519", launcher + L" " + longest, PlanResult::ready, longest, L""},
        {"CommandLineOf520", launcher + L" " + longest + L"x", PlanResult::commandLineTooLong, L"", L""},
        {"ArgumentTextOf508", L"k " + longestArguments, PlanResult::ready, longestArguments, L""},
        {"ArgumentTextOf509", L"k " + longestArguments + L"y", PlanResult::argumentTextTooLong, L"", L""},
        {"ArgumentTextOf508UnitsInPairs", L"k " + emoji, PlanResult::ready, emoji, L""},
        {"ArgumentTextOf510UnitsInPairs", L"k " + emoji + L"\U0001F600", PlanResult::argumentTextTooLong, L"", L""},
    };
}

void PrintTo(const PlanCase& row, std::ostream* out) { *out << row.name; }

class LaunchPlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(LaunchPlanTest, DerivesArgumentTextFolderAndConsoleCommand) {
    const PlanCase& row = GetParam();
    LaunchPlan plan;
    ASSERT_EQ(makeLaunchPlan(row.commandLine.c_str(), plan), row.result);
    if (row.result == PlanResult::ready) {
        EXPECT_EQ(std::wstring(plan.argumentText), row.argumentText);
        EXPECT_EQ(std::wstring(plan.folder), row.folder);
    }
    EXPECT_EQ(std::wstring(plan.consoleCommand), consoleCommandFor(row));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, LaunchPlanTest, testing::ValuesIn(planCases()),
                         [](const testing::TestParamInfo<PlanCase>& row) { return row.param.name; });

}  // namespace
