// Tests of whole-file reading and of the block writer: what a read answers for every kind of
// file, and that a file written in blocks gets exactly its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scanner/core/file_text.h"
#include "tests/core/memory_platform.h"

namespace {

class FileTextTest : public ::testing::Test {
protected:
    void SetUp() override { heap.platform = &platform; }

    // A writer into a new temporary file, and what it wrote once it is closed.
    BlockWriter openWriter() {
        platform.addFolder("C:\\f");
        file = platform.createTemporaryBeside("C:\\f\\out", temporary);
        EXPECT_NE(file, nullptr);
        block = static_cast<char*>(allocateZeroed(heap, writeBlockSize));
        return BlockWriter{platform, file, block, 0, false};
    }
    std::string closeWriter() {
        platform.closeFile(file);
        release(heap, block);
        return platform.fileText(temporary);
    }

    MemoryPlatform platform;
    Heap heap;
    char temporary[textBufferSize] = {};
    FileToken file = nullptr;
    char* block = nullptr;
};

TEST_F(FileTextTest, AReadAnswersTheTextOrWhyThereIsNone) {
    platform.addFile("C:\\f\\text.txt", "line one\r\nline two\r\n");
    platform.addFile("C:\\f\\empty.txt", "");
    platform.addFile("C:\\f\\zero.txt", std::string("before\0after", 12));
    platform.addFolder("C:\\f\\folder");
    struct Row {
        const char* path;
        ReadStatus status;
        const char* text;  // nullptr: no text
        int failingReads = 0;
    };
    for (const Row& row : {
             Row{"C:\\f\\text.txt", ReadStatus::text, "line one\r\nline two\r\n"},
             Row{"C:\\f\\missing.txt", ReadStatus::missingOrEmpty, nullptr},
             Row{"C:\\f\\empty.txt", ReadStatus::missingOrEmpty, nullptr},
             // A zero byte ends the text early.
             Row{"C:\\f\\zero.txt", ReadStatus::text, "before"},
             Row{"C:\\f\\folder", ReadStatus::unreadable, nullptr},
             Row{"C:\\f\\text.txt", ReadStatus::unreadable, nullptr, 1},
         }) {
        SCOPED_TRACE(std::string(row.path) + (row.failingReads ? " with a failing read" : ""));
        if (row.failingReads) platform.failNext(Call::readBytes, row.failingReads);
        ReadStatus status = ReadStatus::text;
        char* text = readWholeFile(platform, heap, row.path, &status);
        EXPECT_EQ(status, row.status);
        if (row.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, row.text);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        release(heap, text);
        EXPECT_EQ(platform.openFiles(), 0u);
    }
}

TEST_F(FileTextTest, TheBlockWriterHandsOverExactlyTheBytesAcrossBlocks) {
    std::string bytes(writeBlockSize * 2 + 123, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + i / 4096);
    BlockWriter writer = openWriter();
    // Pieces of uneven sizes, so that some of them straddle a block's end.
    for (size_t at = 0; at < bytes.size();) {
        size_t piece = std::min<size_t>(bytes.size() - at, 1 + at % 300000);
        writer.write(bytes.data() + at, piece);
        at += piece;
    }
    writer.flush();
    EXPECT_FALSE(writer.failed);
    EXPECT_EQ(closeWriter(), bytes);
}

TEST_F(FileTextTest, AfterAFailedWriteTheBlockWriterWritesNothingMore) {
    BlockWriter writer = openWriter();
    std::string first(writeBlockSize, 'a');
    writer.write(first.data(), first.size());
    platform.failNext(Call::writeBytes);
    writer.write("b", 1);  // hands over the full block, which fails
    EXPECT_TRUE(writer.failed);
    writer.write("c", 1);
    writer.flush();
    EXPECT_TRUE(writer.failed);
    EXPECT_EQ(closeWriter(), "");
}

}  // namespace
