// Tests of the rule line kinds, row by row as the README's table of line kinds gives them, and of
// dropping the comment lines.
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
