// Tests of StringList: growth, insertion, removal and splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/core/string_list.h"
#include "tests/core/memory_platform.h"

namespace {

// Exercises a growable list of strings whose memory comes from a Heap bound to an in-memory
// platform, which lets tests count the blocks still in use. SetUp binds the heap first, and each
// test then creates the list itself. TearDown destroys the list once more even where a test
// already did so, so destroy has to accept a list that was destroyed before. The split tests reuse
// the same fixture with a table of texts.
class StringListTest : public ::testing::Test {
protected:
    void SetUp() override { heap.platform = &platform; }
    void TearDown() override { destroy(list); }

    std::vector<std::string> entries() const {
        std::vector<std::string> result;
        for (uint32_t i = 0; i < list.count; ++i) result.push_back(list.items[i]);
        return result;
    }

    // Declared before the heap, which keeps a pointer to it, so the platform is still alive when
    // the heap and the list go.
    MemoryPlatform platform;
    Heap heap;
    StringList list;
};

using Entries = std::vector<std::string>;

// The hints 0, 1 and 2 all give room for two entries. append returns the new count, and the third
// one finds the list full and doubles it from 2 to 4, leaving the unused fourth slot null.
TEST_F(StringListTest, CapacityIsAtLeastTwoAndDoublesWhenFull) {
    for (uint32_t hint : {0u, 1u, 2u}) {
        create(list, heap, hint);
        EXPECT_EQ(list.capacity, 2u) << "hint " << hint;
        destroy(list);
    }
    create(list, heap, 2);
    EXPECT_EQ(append(list, "a"), 1u);
    EXPECT_EQ(append(list, "b"), 2u);
    EXPECT_EQ(append(list, "c"), 3u);
    EXPECT_EQ(list.capacity, 4u);
    EXPECT_EQ(list.items[3], nullptr);
    EXPECT_EQ(entries(), (Entries{"a", "b", "c"}));
}

TEST_F(StringListTest, EntriesAreCopiesThatOutliveTheirSource) {
    create(list, heap, 2);
    std::string source = "C:\\data\\file.txt";
    append(list, source.c_str());
    // Overwriting the source in place would show up as a row of x if the list had kept the pointer
    // instead of a copy.
    source.assign(source.size(), 'x');
    std::string longText(5000, 'L');
    append(list, longText.c_str());
    for (int i = 0; i < 3000; ++i) append(list, ("entry" + std::to_string(i)).c_str());
    EXPECT_STREQ(list.items[0], "C:\\data\\file.txt");
    EXPECT_EQ(std::string(list.items[1]), longText);
    // Two texts were appended before the loop, so entry1999 sits at index 2001, after the list has
    // grown many times.
    EXPECT_STREQ(list.items[2001], "entry1999");
}

// The result tells the two outcomes apart: 0 when the text went in at the index, 1 when it was
// appended. An index equal to the count already means appending. Index 3 of first, a, b, c puts
// the new text before c.
TEST_F(StringListTest, InsertAtPlacesTextOrAppendsPastTheEnd) {
    create(list, heap, 2);
    for (const char* text : {"a", "b", "c"}) append(list, text);
    EXPECT_EQ(insertAt(list, "first", 0), 0);
    EXPECT_EQ(entries(), (Entries{"first", "a", "b", "c"}));
    EXPECT_EQ(insertAt(list, "second-last", 3), 0);
    EXPECT_EQ(insertAt(list, "at-count", list.count), 1);
    EXPECT_EQ(insertAt(list, "far", 1000), 1);
    EXPECT_EQ(entries(), (Entries{"first", "a", "b", "second-last", "c", "at-count", "far"}));
}

// Removing b from four entries moves c and d down and sets the old last slot, index 3, to null.
// The later calls cover the last entry and then the first.
TEST_F(StringListTest, RemoveAtClosesTheGapAndClearsTheFreedSlot) {
    create(list, heap, 2);
    for (const char* text : {"a", "b", "c", "d"}) append(list, text);
    removeAt(list, 1);
    EXPECT_EQ(entries(), (Entries{"a", "c", "d"}));
    EXPECT_EQ(list.items[3], nullptr);
    removeAt(list, 2);
    removeAt(list, 0);
    EXPECT_EQ(entries(), (Entries{"c"}));
    EXPECT_EQ(list.items[1], nullptr);
}

TEST_F(StringListTest, DestroyReturnsEveryBlock) {
    size_t before = platform.liveBlocks();
    create(list, heap, 2);
    // The lengths run from 0 to 699, so empty texts and long ones are both among the blocks to be
    // returned.
    for (int i = 0; i < 10000; ++i) append(list, std::string(i % 700, 'p').c_str());
    destroy(list);
    EXPECT_EQ(platform.liveBlocks(), before);
}

TEST_F(StringListTest, AdoptedTextsStayValidAndGoWithTheNewOwner) {
    size_t before = platform.liveBlocks();
    StringList other;
    create(list, heap, 2);
    create(other, heap, 2);
    append(list, "mine");
    append(other, "theirs");
    const char* theirs = other.items[0];
    // The text keeps its address, so pointers taken earlier stay good. The other list is left
    // without items, and destroying the adopting list alone brings the block count back.
    adoptTexts(list, other);
    EXPECT_STREQ(theirs, "theirs");
    EXPECT_EQ(other.items, nullptr);
    destroy(list);
    EXPECT_EQ(platform.liveBlocks(), before);
}

struct SplitCase {
    const char* name;
    std::string text;
    const char* separator;
    Entries pieces;
};

class SplitTextTest : public StringListTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitTextTest, AppendsTheNonEmptyPiecesInOrder) {
    const SplitCase& c = GetParam();
    create(list, heap, 2);
    // An entry that is there beforehand shows that splitting adds to the list and does not clear
    // it.
    append(list, "kept");
    // splitText writes into its text, so it gets a copy and the shared test parameter stays
    // unchanged.
    std::string text = c.text;
    splitText(list, text.data(), c.separator);
    Entries expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(entries(), expected);
}

// Empty pieces are dropped wherever they arise: between two separators, at either end, or in a
// text of separators alone. A separator has to match in full, so a lone carriage return or line
// feed does not cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    ::testing::Values(
        SplitCase{"TwoLinesJoinedByTwoPairs", "one\r\n\r\ntwo", "\r\n", {"one", "two"}},
        SplitCase{"LeadingAndTrailingSeparators", "\r\na\r\nb\r\n", "\r\n", {"a", "b"}},
        SplitCase{"NoSeparator", "single", "\r\n", {"single"}},
        SplitCase{"EmptyText", "", "\r\n", {}},
        SplitCase{"OnlySeparators", ",,,", ",", {}},
        SplitCase{"LoneCarriageReturnIsNoSeparator", "a\rb\nc", "\r\n", {"a\rb\nc"}},
        SplitCase{"CommaTokensKeepTheirBlanks", " C:\\x , *.txt,", ",", {" C:\\x ", " *.txt"}},
        SplitCase{"SeparatorIsCaseSensitive", "aXbxc", "x", {"aXb", "c"}},
        // Texts are cut at every separator byte for byte: a stray lead byte of code page 932
        // right before a separator does not swallow it and join two lines or two tokens.
        SplitCase{"StrayLeadByteBeforeALineEnd", "+a\x81\r\n+b", "\r\n", {"+a\x81", "+b"}},
        SplitCase{"StrayLeadByteBeforeAComma", "C:\\x\x95,*.txt", ",", {"C:\\x\x95", "*.txt"}},
        SplitCase{"ValidTwoByteCharactersSplitAlike", "\x95\x5C\r\n\x82\xA0", "\r\n", {"\x95\x5C", "\x82\xA0"}}),
    [](const ::testing::TestParamInfo<SplitCase>& row) { return std::string(row.param.name); });

TEST_F(StringListTest, SplitTextIgnoresAMissingText) {
    create(list, heap, 2);
    splitText(list, nullptr, "\r\n");
    EXPECT_EQ(list.count, 0u);
}

// Only the first byte of the separator becomes the terminator; the line feed after it stays.
// Callers must therefore pass writable text and not expect it whole afterwards.
TEST_F(StringListTest, SplitTextCutsTheTextInPlace) {
    create(list, heap, 2);
    char text[] = "a\r\nb";
    splitText(list, text, "\r\n");
    EXPECT_EQ(text[1], '\0');
    EXPECT_EQ(text[2], '\n');
}

}  // namespace
