// Tests of FNV-1a against the published values: the listing cache's file and the run lock's name
// depend on them staying what they are.
#include <gtest/gtest.h>

#include <cstring>

#include "scanner/core/fnv1a.h"

namespace {

TEST(Fnv1a, GivesThePublishedValues) {
    struct Row {
        const char* text;
        uint32_t hash32;
        uint64_t hash64;
    };
    for (const Row& row : {Row{"", 0x811c9dc5u, 0xcbf29ce484222325ull}, Row{"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull},
                           Row{"foobar", 0xbf9cf968u, 0x85944171f73967e8ull}}) {
        SCOPED_TRACE(row.text);
        size_t length = std::strlen(row.text);
        EXPECT_EQ(fnv1a32(fnv1a32Start, row.text, length), row.hash32);
        EXPECT_EQ(fnv1a64(fnv1a64Start, row.text, length), row.hash64);
    }
    // A byte above 0x7F counts as unsigned, as a wide name's code unit does.
    EXPECT_EQ(fnv1a32(fnv1a32Start, "\xE9", 1), fnv1a32Step(fnv1a32Start, 0xE9));
}

}  // namespace
