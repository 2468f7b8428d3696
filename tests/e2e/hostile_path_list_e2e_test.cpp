// Hostile old path lists with the real program under Wine: 50 MB of lines, very long lines, zero
// bytes. The old list survives, or a complete new one takes its place.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/e2e/hostile_support.h"

namespace {

struct ListCase {
    const char* name;
    std::string oldList;
    std::string tail;  // the command line behind the program path: rule text, or nothing
    std::string list;  // the complete new list
};

// About 50 MB of distinct lines of some 100 characters each.
std::string fiftyMegabytes() {
    std::string text;
    text.reserve(52u << 20);
    const std::string folder = "C:\\an old folder\\" + std::string(70, 'o') + "\\";
    for (int i = 0; text.size() < (50u << 20); ++i) text += folder + std::to_string(i) + "\r\n";
    return text;
}

std::vector<ListCase> cases() {
    std::vector<ListCase> rows;
    const std::string big = fiftyMegabytes();
    // With rule text on the command line the whole old list stays in front.
    rows.push_back({"FiftyMegabytesBehindCommandLineRules", big, " +C:\\new", big + "C:\\new\r\n"});
    // With the rule file only the priority stock may stay, and of it only what still exists.
    rows.push_back({"FiftyMegabytesWithTheRuleFile", ".\\tree\\a.txt\r\n" + big, "", ".\\tree\\a.txt\r\nC:\\literal\r\n"});
    const std::string longLine = "C:\\" + std::string(100000, 'l');
    const std::string pathLong = "C:\\" + std::string(600, 'p');
    rows.push_back({"VeryLongLines", longLine + "\r\n" + pathLong + "\r\nC:\\short\r\n" + longLine + "\r\n", " +C:\\new",
                    longLine + "\r\n" + pathLong + "\r\nC:\\short\r\nC:\\new\r\n"});
    // A zero byte ends the text that is read: the lines behind it are not kept.
    rows.push_back({"ZeroBytes", std::string("C:\\a\r\nC:\\b\0junk\r\nC:\\c\r\n", 22), " +C:\\new",
                    "C:\\a\r\nC:\\b\r\nC:\\new\r\n"});
    return rows;
}

void PrintTo(const ListCase& row, std::ostream* out) { *out << row.name; }

class HostilePathList : public ::testing::TestWithParam<ListCase> {};

TEST_P(HostilePathList, TheOldListSurvivesOrACompleteNewOneReplacesIt) {
    const ListCase& c = GetParam();
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare(currentTestName()));
    folder.write("tree\\a.txt", "");
    folder.rules("+C:\\literal\r\n");
    folder.settings("ProgressShow=0\r\n");
    ASSERT_TRUE(folder.write("data\\path", c.oldList));

    ScanResult result = folder.run(c.tail);
    const std::string list = folder.pathList();
    hostile::Verdict verdict = hostile::judge(result, {0}, c.oldList, list, c.list);
    hostile::count("old path lists", verdict);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(verdict, hostile::Verdict::newComplete);
    EXPECT_TRUE(list == c.list) << "the list is not the complete new one; it has " << list.size() << " bytes";
    EXPECT_THAT(files::listFolder(folder.at("data")), ::testing::ElementsAre("path"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostilePathList, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

}  // namespace
