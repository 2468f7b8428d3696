// Tests of the one split of the check's command line.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "rule_checker/core/check_arguments.h"
#include "tests/common/crlf_lines.h"
#include "tests/rule_checker/check_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The command line's one split, on UTF-16 units as the program gives it: the arguments before
// "--rules", and the text behind it as mavrelScan would take its own argument text.
TEST(CheckArguments, OneSplitGivesTheOptionsAndTheRuleTextBehindRules) {
    const struct {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> arguments;
        const wchar_t* rules;  // none when no argument is --rules
    } rows[] = {
        {"QuoteBeforeRules", L"--why a\\\" --rules +x", {L"--why", L"a\""}, L"+x"},
        {"RuleTextKeepsItsBlanks", L"--rules +C:\\a  b.txt", {}, L"+C:\\a  b.txt"},
        {"RulesInsideQuotesIsAPath", L"--why \"x --rules y\" --rules \"+C:\\q.txt\"", {L"--why", L"x --rules y"},
         L"\"+C:\\q.txt\""},
        {"QuotedRulesIsRules", L"--list \"--rules\" +x", {L"--list"}, L"+x"},
        {"RulesWithNothingBehind", L"--list --rules", {L"--list"}, L""},
        {"NoRules", L"--list", {L"--list"}, nullptr},
        {"RulesAsAPrefixIsNoRules", L"--rulesx y", {L"--rulesx", L"y"}, nullptr},
        {"RulesAfterDashesIsStillRules", L"--why -- -a --rules +x", {L"--why", L"--", L"-a"}, L"+x"},
        {"BackslashesBeforeAClosingQuote", L"--why \"C:\\Program Files\\\\\" x", {L"--why", L"C:\\Program Files\\", L"x"}, nullptr},
        {"BackslashesElsewhereAreThemselves", L"C:\\\\a\\b", {L"C:\\\\a\\b"}, nullptr},
        {"TwoQuotesInsideQuotesGiveOne", L"\"a\"\"b\"", {L"a\"b"}, nullptr},
        {"TabsAndBlanksBetween", L" \t--why\t x ", {L"--why", L"x"}, nullptr},
        {"Empty", L"", {}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<wchar_t> scratch(row.text.size() + 1);
        std::vector<std::wstring> arguments;
        bool rulesGiven = false;
        std::wstring rules;
        splitCheckArguments(
            row.text.c_str(), scratch.data(),
            [&](const wchar_t* argument, size_t length) { arguments.emplace_back(argument, length); },
            [&](const wchar_t* text) {
                rulesGiven = true;
                rules = text;
            });
        EXPECT_EQ(arguments, row.arguments);
        EXPECT_EQ(rulesGiven, row.rules != nullptr);
        if (row.rules) {
            EXPECT_EQ(rules, row.rules);
        }
    }
}

}  // namespace
