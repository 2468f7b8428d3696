// Tests of the rule line kinds, row by row as the README's table of line kinds gives them, of
// cutting rule text into lines, and of dropping the comment lines.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "scanner/core/rules.h"
#include "tests/core/memory_platform.h"

namespace {

using ::testing::ElementsAre;

std::string kindsOf(const char* line) {
    static const char* const names[] = {"comment", "literal", "flat", "tree", "skip", "exclusion", "ignored"};
    RuleKinds kinds = classifyRuleLine(line);
    std::string text;
    for (unsigned kind = 0; kind < 7; ++kind) {
        if (!kinds.has(RuleKind(kind))) continue;
        if (!text.empty()) text += "+";
        text += names[kind];
    }
    return text;
}

TEST(RuleKinds, EachLineIsOfTheKindItsFirstCharactersSay) {
    struct Row {
        const char* line;
        const char* kinds;
    };
    for (const Row& row : {
             Row{"", "comment"},
             Row{"; my rules", "comment"},
             Row{";:x", "comment"},
             Row{"+C:\\Windows\\notepad.exe", "literal"},
             Row{"+", "literal"},
             Row{"*C:\\Tools,*.exe,*.bat", "flat"},
             Row{"\\,*.txt", "tree"},
             Row{".\\data,*", "tree"},
             Row{"..\\other,*", "tree"},
             Row{"C:\\Data,*.txt,\\", "tree"},
             Row{"C:", "tree"},
             Row{"-C:\\Data\\Archive", "skip"},
             Row{"!*.tmp", "exclusion"},
             Row{"notes.txt", "ignored"},
             Row{" +blank first", "ignored"},
             Row{"\"+quoted\"", "ignored"},
             Row{"ab:c", "ignored"},
             // The second character ":" makes a tree spec whatever the first one is.
             Row{"+:x", "literal+tree"},
             Row{"*:y", "flat+tree"},
             Row{"-:z", "tree+skip"},
             Row{"!:w", "tree+exclusion"},
             Row{"x:y", "tree"},
         }) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(kindsOf(row.line), row.kinds);
    }
}

TEST(RuleKinds, TheTextOfAKindIsTheWholeTreeLineOrTheRestBehindTheFirstCharacter) {
    EXPECT_STREQ(ruleText("C:\\t,*", RuleKind::tree), "C:\\t,*");
    EXPECT_STREQ(ruleText("+:x", RuleKind::tree), "+:x");
    EXPECT_STREQ(ruleText("+:x", RuleKind::literal), ":x");
    EXPECT_STREQ(ruleText("-C:\\s", RuleKind::skip), "C:\\s");
}

TEST(SplitRuleText, CutsAtEveryLineFeedWithTheCarriageReturnBeforeItAndNumbersLinesAsAnEditorDoes) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        std::vector<uint32_t> numbers;
    } rows[] = {
        {"CR LF", "+a\r\n;c\r\n\r\n+b\r\n", {"+a", ";c", "+b"}, {1, 2, 4}},
        // Saved by a Unix tool: one line per LF, never one literal that holds the LFs.
        {"bare LF", "; comment\n+Z:\\a\n\n*Z:\\b,*\n", {"; comment", "+Z:\\a", "*Z:\\b,*"}, {1, 2, 4}},
        {"mixed", "+a\n+b\r\n+c", {"+a", "+b", "+c"}, {1, 2, 3}},
        // A CR goes only with the LF behind it; others stay in their line, as no line end cuts there.
        {"CR without LF", "+a\r+b\r", {"+a\r+b\r"}, {1}},
        {"CR CR LF", "+a\r\r\n+b", {"+a\r", "+b"}, {1, 2}},
        {"only line ends", "\r\n\n\r\n", {}, {}},
        {"empty", "", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryPlatform platform;
        Heap heap{&platform, nullptr, nullptr};
        StringList lines;
        create(lines, heap, 2);
        uint32_t* numbers = nullptr;
        splitRuleText(lines, row.text.c_str(), &numbers);
        EXPECT_EQ(std::vector<std::string>(lines.items, lines.items + lines.count), row.lines);
        EXPECT_EQ(std::vector<uint32_t>(numbers, numbers + lines.count), row.numbers);
        release(heap, numbers);
        destroy(lines);
    }
}

TEST(RemoveCommentLines, DropsEmptyAndSemicolonLinesAndKeepsTheRestInOrder) {
    MemoryPlatform platform;
    Heap heap{&platform, nullptr, nullptr};
    StringList lines;
    create(lines, heap, 2);
    for (const char* line : {";first", "+a", "", " ;not a comment", ";", "*b,*", ";;"}) append(lines, line);
    removeCommentLines(lines);
    std::vector<std::string> kept(lines.items, lines.items + lines.count);
    EXPECT_THAT(kept, ElementsAre("+a", " ;not a comment", "*b,*"));
    EXPECT_EQ(lines.items[lines.count], nullptr);
    destroy(lines);
}

}  // namespace
