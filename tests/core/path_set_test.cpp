// Tests of PathSet and its hash: long texts hashed whole, case-insensitive equality, shared buckets.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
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

TEST_F(PathSetTest, HashesLongTextsWhole) {
    std::string a(600, 'a'), b(600, 'a');
    b[590] = 'b';
    EXPECT_NE(pathSetHash(heap, a.c_str()), pathSetHash(heap, b.c_str()));
    std::string upper(600, 'A');
    EXPECT_EQ(pathSetHash(heap, a.c_str()), pathSetHash(heap, upper.c_str()));
}

TEST_F(PathSetTest, InsertRecordsEachTextOnceLetterCaseAside) {
    ASSERT_EQ(create(set, heap, 9973), 1);
    EXPECT_EQ(insert(set, "C:\\Data\\File.txt"), 1);
    EXPECT_EQ(insert(set, "c:\\data\\FILE.TXT"), 0);
    EXPECT_TRUE(contains(set, "C:\\DATA\\file.txt"));
    EXPECT_FALSE(contains(set, "C:\\Data\\File.txt2"));
}

TEST_F(PathSetTest, TextsInOneBucketAreAllFound) {
    ASSERT_EQ(create(set, heap, 1), 1);
    EXPECT_EQ(insert(set, "AAA"), 1);
    EXPECT_EQ(insert(set, "CRZ"), 1);
    EXPECT_TRUE(contains(set, "aaa"));
    EXPECT_TRUE(contains(set, "crz"));
    EXPECT_EQ(insert(set, "crz"), 0);
}

TEST_F(PathSetTest, RefusesBucketCountsThatCannotBeHad) {
    EXPECT_EQ(create(set, heap, 0), 0);
    EXPECT_EQ(create(set, heap, 0xFFFFFFFFu), 0);
    platform.failNext(Call::allocate);
    EXPECT_EQ(create(set, heap, 9973), 0);
    EXPECT_EQ(create(set, heap, 9973), 1);
}

// Chains grow in pieces, move to larger ones and hand their old pieces on; whatever the bucket
// count, every text must be found, every repeat refused, and destroy must give all memory back.
struct FillCase {
    const char* name;
    uint32_t bucketCount;
    int texts;
};

void PrintTo(const FillCase& row, std::ostream* out) { *out << row.name; }

class PathSetFillTest : public ::testing::TestWithParam<FillCase> {
protected:
    void SetUp() override { heap.platform = &platform; }

    MemoryPlatform platform;
    Heap heap;
};

TEST_P(PathSetFillTest, FindsEveryTextAndRefusesEveryRepeat) {
    const FillCase& row = GetParam();
    size_t blocksBefore = platform.liveBlocks();
    PathSet set;
    ASSERT_EQ(create(set, heap, row.bucketCount), 1);
    std::deque<std::string> texts;  // the set refers to its texts; they must outlive it
    for (int i = 0; i < row.texts; ++i) {
        ASSERT_EQ(insert(set, texts.emplace_back("C:\\p\\" + std::to_string(i)).c_str()), 1) << i;
        // A repeat right away, while the text's chain may just have moved.
        ASSERT_EQ(insert(set, ("c:\\P\\" + std::to_string(i)).c_str()), 0) << i;
    }
    for (int i = 0; i < row.texts; ++i) ASSERT_TRUE(contains(set, ("C:\\P\\" + std::to_string(i)).c_str())) << i;
    EXPECT_FALSE(contains(set, ("C:\\p\\" + std::to_string(row.texts)).c_str()));
    destroy(set);
    EXPECT_EQ(platform.liveBlocks(), blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Fills, PathSetFillTest,
    ::testing::Values(FillCase{"OneBucketFewTexts", 1, 3},
                      FillCase{"OneBucketStillTellsEveryTextApart", 1, 5000},
                      // One chain outgrows the pieces cut from blocks and moves to heap blocks.
                      FillCase{"OneBucketPastThePieceSize", 1, 12000},
                      FillCase{"FewBuckets", 7, 20000},
                      // New chains take the pieces that grown ones left behind.
                      FillCase{"DefaultBucketsManyTexts", 9973, 60000},
                      FillCase{"MoreBucketsThanTexts", 1000003, 5000}),
    [](const ::testing::TestParamInfo<FillCase>& row) { return std::string(row.param.name); });

}  // namespace
