// Tests of the text index: texts found by their exact bytes and length, the first value of a text
// kept, every text still found after the table has grown, and memory that cannot be had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/core/text_index.h"
#include "tests/core/memory_platform.h"

namespace {

class TextIndexTest : public ::testing::Test {
protected:
    void SetUp() override { heap.platform = &platform; }
    void TearDown() override { releaseTextIndex(heap, index); }

    MemoryPlatform platform;
    Heap heap;
    TextIndex index;
};

TEST_F(TextIndexTest, FindsATextByItsExactBytesAndKeepsItsFirstValue) {
    EXPECT_EQ(findText(index, "C:\\a"), notIndexed);
    EXPECT_EQ(addText(heap, index, "C:\\a", 1), notIndexed);
    EXPECT_EQ(addText(heap, index, "C:\\A", 2), notIndexed) << "letter case makes another text";
    EXPECT_EQ(addText(heap, index, "C:\\a", 3), 1u) << "a text added again answers its first value";
    EXPECT_EQ(findText(index, "C:\\a"), 1u);
    EXPECT_EQ(findText(index, "C:\\A"), 2u);
    // By length: a text is not found under one of its prefixes, nor a prefix under the text.
    EXPECT_EQ(findText(index, "C:\\ab", 4), 1u);
    EXPECT_EQ(findText(index, "C:\\", 3), notIndexed);
}

TEST_F(TextIndexTest, EveryTextIsFoundAfterTheTableHasGrownManyTimes) {
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back("C:\\tree\\" + std::to_string(i));
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(addText(heap, index, texts[i].c_str(), uint32_t(i)), notIndexed);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(findText(index, texts[i].c_str()), uint32_t(i)) << texts[i];
    EXPECT_EQ(index.used, 5000u);
    EXPECT_LE(index.used * 2, index.mask + 1);
}

TEST_F(TextIndexTest, MemoryThatCannotBeHadLeavesTheIndexAsItWas) {
    ASSERT_EQ(addText(heap, index, "kept", 7), notIndexed);
    // The table of 64 slots is full at 32 texts and grows for the 33rd.
    std::vector<std::string> others;
    for (int i = 0; i < 31; ++i) others.push_back("t" + std::to_string(i));
    for (const std::string& other : others) addText(heap, index, other.c_str(), 0);
    platform.failNext(Call::allocate);
    bool added = true;
    EXPECT_EQ(indexText(heap, index, "one more", 8, 9, added), nullptr);
    EXPECT_FALSE(added);
    EXPECT_EQ(findText(index, "kept"), 7u);
    EXPECT_EQ(findText(index, "one more"), notIndexed);
    EXPECT_EQ(index.used, 32u);
}

}  // namespace
