// Hostile settings with the real program under Wine: every numeric key with garbage, negative,
// zero and huge values, and text keys longer than 519 characters, which are refused with a box.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/e2e/hostile_support.h"

namespace {

using ::testing::ElementsAre;

// Each key meets each of the four values, 9 times 4, which makes 36 cases. A key added here needs
// no other change unless it matters only while the dialog shows; then the test's dialog condition
// must cover it too.
const char* const numericKeys[] = {"PriorityStockCount", "HashSize", "ProgressShow", "ProgressUpdatePer",
                                   "ProgressMax", "ProgressDialogPosX", "ProgressDialogPosY",
                                   "ProgressDialogWidth", "ProgressDialogHeight"};
// No number at all, a negative one, zero, and one too large for 32 bits. The values also become
// part of the test names, where only the minus sign is replaced, so a value with a blank or a dot
// would need more handling there.
const char* const values[] = {"garbage", "-5", "0", "99999999999"};

struct NumericCase {
    std::string key;
    std::string value;
};

std::vector<NumericCase> numericCases() {
    std::vector<NumericCase> rows;
    for (const char* key : numericKeys) {
        for (const char* value : values) rows.push_back({key, value});
    }
    return rows;
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// NumericCase.
void PrintTo(const NumericCase& row, std::ostream* out) { *out << row.key << "=" << row.value; }

class HostileNumericSetting : public ::testing::TestWithParam<NumericCase> {};

TEST_P(HostileNumericSetting, TheRunCompletesWithUsableValues) {
    const NumericCase& c = GetParam();
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare(currentTestName()));
    folder.write("tree\\a.txt", "");
    folder.rules("+C:\\new\r\n.\\tree,*.txt\r\n");
    // The dialog's keys and ProgressMax matter only with the dialog; the other cases run silently.
    bool dialog = c.key.compare(0, 14, "ProgressDialog") == 0 || c.key == "ProgressMax";
    // When ProgressShow is itself under test it gets no line here, so the file holds it once, with
    // the hostile value. For HashSize and -5 the text is "ProgressShow=0", then "HashSize=-5".
    std::string settings = c.key == "ProgressShow" ? "" : std::string("ProgressShow=") + (dialog ? "2" : "0") + "\r\n";
    folder.settings(settings + c.key + "=" + c.value + "\r\n");
    // One old line is also found by the rules and the other is not, so both possible new lists
    // differ from the old one and the verdict can tell them apart.
    const std::string oldBytes = ".\\tree\\a.txt\r\nC:\\gone\r\n";
    folder.write("data\\path", oldBytes);

    ScanResult result = folder.run();
    const std::string list = folder.pathList();
    // The kept old line stays only when the stock count the run used, as it saved it, is not 0.
    std::string complete = folder.saved("PriorityStockCount") == "0" ? "C:\\new\r\n.\\tree\\a.txt\r\n"
                                                                      : ".\\tree\\a.txt\r\nC:\\new\r\n";
    hostile::Verdict verdict = hostile::judge(result, {0}, oldBytes, list, complete);
    hostile::count("settings values", verdict);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(verdict, hostile::Verdict::newComplete) << "the list: " << list;
    // atoi gives 0 for text that does not start with a number, so a saved "garbage" fails here
    // just as 0 or -5 would.
    EXPECT_GE(std::atoi(folder.saved("HashSize").c_str()), 1);
    EXPECT_GE(std::atoi(folder.saved("ProgressUpdatePer").c_str()), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileNumericSetting, ::testing::ValuesIn(numericCases()),
                         [](const ::testing::TestParamInfo<NumericCase>& row) {
                             // Test names may hold only letters, digits and underscores:
                             // "HashSize_-5" becomes "HashSize_m5".
                             std::string name = row.param.key + "_" + row.param.value;
                             for (char& c : name) {
                                 if (c == '-') c = 'm';
                             }
                             return name;
                         });

struct TextCase {
    std::string key;
    size_t length;
};

void PrintTo(const TextCase& row, std::ostream* out) { *out << row.key << " of " << row.length; }

class HostileTextSetting : public ::testing::TestWithParam<TextCase> {};

TEST_P(HostileTextSetting, IsRefusedWithABoxBeforeAnythingChanges) {
    const TextCase& c = GetParam();
    ScannerFolder folder;
    ASSERT_TRUE(folder.prepare(currentTestName()));
    folder.rules("+C:\\new\r\n");
    // The file is written byte for byte, section line included, so that the last check can compare
    // it whole.
    const std::string settingsBytes = "[GENERAL]\r\nProgressShow=0\r\n" + c.key + "=" + std::string(c.length, 't') + "\r\n";
    folder.write("mavrelScan.ini", settingsBytes);
    const std::string oldBytes = "C:\\old\r\n";
    folder.write("data\\path", oldBytes);

    // Started without waiting for its end, because the box has to be answered while the process
    // still runs.
    ui::Process& scanner = folder.start();
    HWND box = nullptr;
    ASSERT_TRUE(ui::waitForWindow(scanner.id, "#32770", ui::defaultTimeoutMs, box));
    ui::MessageBoxParts parts;
    ASSERT_TRUE(ui::readMessageBox(box, parts));
    EXPECT_EQ(parts.caption, "mavrelScan");
    EXPECT_NE(parts.text.find(c.key), std::string::npos) << parts.text;
    EXPECT_NE(parts.text.find("longer than 519 characters"), std::string::npos) << parts.text;
    EXPECT_THAT(parts.buttons, ElementsAre(IDOK));
    // The box is modal, so the exit can be awaited only after the button is pressed.
    ASSERT_TRUE(ui::pressButton(box, IDOK));
    ScanResult result;
    result.finished = ui::waitForExit(scanner, scannerTimeoutMs, result.exitCode);

    // The old bytes also stand as the complete new list: no new list is acceptable here, and judge
    // compares with the old one first, so an unchanged list gives oldKept.
    hostile::Verdict verdict = hostile::judge(result, {4}, oldBytes, folder.pathList(), oldBytes);
    hostile::count("settings values", verdict);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 4u);
    EXPECT_EQ(verdict, hostile::Verdict::oldKept);
    EXPECT_EQ(folder.read("mavrelScan.ini"), settingsBytes);
}

// 520 is the first length past the limit of 519. The length in the name keeps the two PathFilePath
// cases apart.
INSTANTIATE_TEST_SUITE_P(Cases, HostileTextSetting,
                         ::testing::Values(TextCase{"PathFilePath", 520}, TextCase{"DelimiterString", 520},
                                           TextCase{"mavrelCommandLine", 520}, TextCase{"PathFilePath", 70000}),
                         [](const ::testing::TestParamInfo<TextCase>& row) {
                             return row.param.key + std::to_string(row.param.length);
                         });

}  // namespace
