// Tests of PathSet and its hash: the worked values, case-insensitive equality, shared buckets.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "scanner/core/path_set.h"
#include "tests/core/memory_platform.h"

namespace {

class PathSetTest : public ::testing::Test {
protected:
    void SetUp() override { heap.platform = &platform; }
    void TearDown() override { destroy(set); }

    MemoryPlatform platform;
    Heap heap;
    PathSet set;
};

TEST_F(PathSetTest, HashGivesTheWorkedValues) {
    EXPECT_EQ(pathHash32(heap, "abc"), 1229094u);
    EXPECT_EQ(pathHash(heap, "abc", 9973), 2415u);
    EXPECT_EQ(pathHash(heap, "AAA", 9973), 2276u);
    EXPECT_EQ(pathHash(heap, "CRZ", 9973), 2276u);
    // Bytes count as signed: taken unsigned, this text would land in bucket 7997.
    EXPECT_EQ(pathHash32(heap, "\x82\xA0"), 0xFFFFBC32u);
    EXPECT_EQ(pathHash(heap, "\x82\xA0", 9973), 7677u);
}

TEST_F(PathSetTest, HashesLongTextsWhole) {
    std::string a(600, 'a'), b(600, 'a');
    b[590] = 'b';
    EXPECT_NE(pathHash32(heap, a.c_str()), pathHash32(heap, b.c_str()));
    std::string upper(600, 'A');
    EXPECT_EQ(pathHash32(heap, a.c_str()), pathHash32(heap, upper.c_str()));
}

TEST_F(PathSetTest, InsertRecordsEachTextOnceLetterCaseAside) {
    ASSERT_EQ(create(set, heap, 9973), 1);
    EXPECT_EQ(insert(set, "C:\\Data\\File.txt"), 1);
    EXPECT_EQ(insert(set, "c:\\data\\FILE.TXT"), 0);
    EXPECT_TRUE(contains(set, "C:\\DATA\\file.txt"));
    EXPECT_FALSE(contains(set, "C:\\Data\\File.txt2"));
}

TEST_F(PathSetTest, TextsInOneBucketAreAllFound) {
    ASSERT_EQ(create(set, heap, 9973), 1);
    EXPECT_EQ(insert(set, "AAA"), 1);
    EXPECT_EQ(insert(set, "CRZ"), 1);
    EXPECT_TRUE(contains(set, "aaa"));
    EXPECT_TRUE(contains(set, "crz"));
    EXPECT_EQ(insert(set, "crz"), 0);
}

TEST_F(PathSetTest, OneBucketStillTellsEveryTextApart) {
    ASSERT_EQ(create(set, heap, 1), 1);
    std::deque<std::string> texts;  // the set refers to its texts; they must outlive it
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(insert(set, texts.emplace_back("p" + std::to_string(i)).c_str()), 1);
    for (int i = 0; i < 5000; ++i) EXPECT_TRUE(contains(set, ("P" + std::to_string(i)).c_str()));
    EXPECT_FALSE(contains(set, "p5000"));
}

TEST_F(PathSetTest, RefusesBucketCountsThatCannotBeHad) {
    EXPECT_EQ(create(set, heap, 0), 0);
    EXPECT_EQ(create(set, heap, 0xFFFFFFFFu), 0);
    platform.failNext(Call::allocate);
    EXPECT_EQ(create(set, heap, 9973), 0);
    EXPECT_EQ(create(set, heap, 9973), 1);
}

}  // namespace
