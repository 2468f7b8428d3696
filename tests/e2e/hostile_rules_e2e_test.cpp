// Hostile rule files with the real program under Wine: binary and zero bytes, a line of 100,000
// characters, 100,000 lines, lines of separators and blanks only, line ends other than CR LF.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/e2e/hostile_support.h"

namespace {

struct RuleCase {
    const char* name;
    std::string rules;
    std::string list;  // the complete new list these rules give
};

// Bytes 1 to 255 but LF, which ends a line, in a scrambled order, as one text.
std::string binaryBytes() {
    std::string bytes;
    uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        state = state * 1103515245u + 12345u;
        char c = char(1 + (state >> 16) % 255);
        if (c == '\n') c = 'n';
        bytes += c;
    }
    return bytes;
}

std::string manyLines(int count, std::string* list) {
    std::string rules;
    for (int i = 0; i < count; ++i) {
        std::string entry = "C:\\entry\\" + std::to_string(i);
        rules += "+" + entry + "\r\n";
        *list += entry + "\r\n";
    }
    return rules;
}

std::vector<RuleCase> cases() {
    std::vector<RuleCase> rows;
    const std::string tree = ".\\tree,*.txt\r\n";
    const std::string found = ".\\tree\\a.txt\r\n";
    const std::string binary = binaryBytes();
    // Binary lines after "zz" are of no known kind; behind "+" they are a literal, written as it is.
    rows.push_back({"BinaryBytes", "zz" + binary + "\r\n+" + binary + "\r\n" + tree, binary + "\r\n" + found});
    // The text ends at the zero byte: the literal before it is cut there and what follows is gone.
    rows.push_back({"ZeroBytesEndTheText", "+C:\\before\r\n" + tree + std::string("+C:\\after\0+C:\\behind\r\n", 22),
                    "C:\\before\r\nC:\\after\r\n" + found});
    const std::string longText(100000, 'x');
    rows.push_back({"ALineOf100000Characters",
                    "+" + longText + "\r\n*" + longText + ",*\r\n-" + longText + "\r\n.\\" + longText + ",*\r\n!" +
                        std::string(100000, 'y') + "\r\n" + tree,
                    longText + "\r\n" + found});
    std::string many;
    rows.push_back({"100000RuleLines", manyLines(100000, &many) + tree, many + found});
    rows.push_back({"OnlySeparatorsAndBlanks",
                    "   \r\n\t\t\r\n,,,\r\n*,,,\r\n* , ,\t\r\n.\\tree, , ,\t,\r\n\\\r\n\\,\r\n.\r\n..\r\n-\r\n!\r\n"
                    "+\r\n+\r\n\r\n\r\n" + tree,
                    "\r\n" + found});
    rows.push_back({"CarriageReturnsWithoutLineFeeds", "+C:\\a\r+C:\\b\r" + tree.substr(0, tree.size() - 1),
                    "C:\\a\r+C:\\b\r.\\tree,*.txt\r\r\n"});
    // Saved with bare LF line ends, the lines are those the user wrote.
    rows.push_back({"LineFeedsWithoutCarriageReturns", "+C:\\a\n+C:\\b\n" + tree.substr(0, tree.size() - 2) + "\n",
                    "C:\\a\r\nC:\\b\r\n" + found});
    return rows;
}

void PrintTo(const RuleCase& row, std::ostream* out) { *out << row.name; }

class HostileRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HostileRules, TheRunCompletesAndWritesTheCompleteList) {
    const RuleCase& c = GetParam();
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare(currentTestName()));
    folder.write("tree\\a.txt", "");
    folder.rules(c.rules);
    folder.settings("ProgressShow=0\r\n");
    const std::string oldBytes = "C:\\old\r\n";
    folder.write("data\\path", oldBytes);

    ScanResult result = folder.run();
    const std::string list = folder.pathList();
    hostile::Verdict verdict = hostile::judge(result, {0}, oldBytes, list, c.list);
    hostile::count("rule files", verdict);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(verdict, hostile::Verdict::newComplete);
    EXPECT_TRUE(list == c.list) << "the list is not the one the rules give; it has " << list.size()
                                << " bytes and begins with " << list.substr(0, 200);
    EXPECT_EQ(folder.saved("HashSize"), "9973");
    EXPECT_THAT(files::listFolder(folder.at("data")), ::testing::ElementsAre("path"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileRules, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<RuleCase>& row) { return std::string(row.param.name); });

}  // namespace
