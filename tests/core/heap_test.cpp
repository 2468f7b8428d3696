// Tests of the heap's one bump arena: pieces cut from shared blocks, large pieces in blocks of
// their own without wasting the current block, and failure that leaves the arena usable.
#include <gtest/gtest.h>

#include "scanner/core/heap.h"
#include "tests/core/memory_platform.h"

namespace {

class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override { heap.platform = &platform; }

    MemoryPlatform platform;
    Heap heap;
};

TEST_F(ArenaTest, SmallPiecesShareABlockAndLargeOnesTakeTheirOwnWithoutWastingIt) {
    Arena arena = makeArena(heap, 64, 1024);
    size_t before = platform.liveBlocks();
    char* first = arenaRoom(arena, 10);
    char* second = arenaRoom(arena, 10);
    EXPECT_EQ(second, first + 10);
    EXPECT_EQ(platform.liveBlocks(), before + 1);
    // Larger than the spare room and than a quarter of a later block: a block of its own, and
    // the next small piece still comes from the spare room of the first block.
    char* large = arenaRoom(arena, 300);
    EXPECT_EQ(platform.liveBlocks(), before + 2);
    EXPECT_EQ(arenaRoom(arena, 10), second + 10);
    // Pieces come zero-filled.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(large[i], 0);
    // 40 bytes no longer fit the first block: a later block of 1024 bytes takes them and what
    // follows.
    char* next = arenaRoom(arena, 40);
    EXPECT_EQ(arenaRoom(arena, 200), next + 40);
    EXPECT_EQ(platform.liveBlocks(), before + 3);
    releaseArena(arena);
    EXPECT_EQ(platform.liveBlocks(), before);
}

TEST_F(ArenaTest, TryArenaRoomAnswersNothingWhenMemoryRunsOutAndTheArenaGoesOn) {
    Arena arena = makeArena(heap, 1024, 1024);
    platform.failNext(Call::allocate);
    EXPECT_EQ(tryArenaRoom(arena, 10), nullptr);
    char* piece = tryArenaRoom(arena, 10);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(tryArenaRoom(arena, 10), piece + 10);
    releaseArena(arena);
}

TEST_F(ArenaTest, AnAdoptedArenasPiecesLiveAsLongAsItsNewOwner) {
    Arena into = makeArena(heap, 64, 64);
    Arena from = makeArena(heap, 64, 64);
    size_t before = platform.liveBlocks();
    arenaRoom(into, 8);
    arenaRoom(from, 8);
    arenaRoom(from, 60);
    adoptArena(into, from);
    releaseArena(from);
    EXPECT_EQ(platform.liveBlocks(), before + 3);
    releaseArena(into);
    EXPECT_EQ(platform.liveBlocks(), before);
}

}  // namespace
