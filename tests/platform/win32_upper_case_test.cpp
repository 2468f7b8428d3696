// The Win32 layer upper-cases texts of ASCII bytes itself; every text must still come out as
// CharUpperA makes it, in the code page the scanner's users have (932).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/windows_header.h"
#include "scanner/core/platform.h"
#include "scanner/platform/win32_platform.h"

namespace {

std::string byPlatform(const std::string& text) {
    std::string copy = text;
    win32Platform().upperCase(copy.data());
    return copy;
}

std::string byCharUpperA(const std::string& text) {
    std::string copy = text;
    CharUpperA(copy.data());
    return copy;
}

TEST(Win32UpperCase, EveryAsciiByteAsCharUpperAMakesIt) {
    for (int byte = 1; byte < 0x80; ++byte) {
        SCOPED_TRACE(byte);
        std::string text(1, char(byte));
        EXPECT_EQ(byPlatform(text), byCharUpperA(text));
    }
}

struct Case {
    const char* name;
    std::string text;
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class Win32UpperCaseTexts : public ::testing::TestWithParam<Case> {};

TEST_P(Win32UpperCaseTexts, AsCharUpperAMakesIt) {
    EXPECT_EQ(byPlatform(GetParam().text), byCharUpperA(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Win32UpperCaseTexts,
    ::testing::Values(Case{"empty", ""},
                      Case{"path", "Z:\\Work\\ka ri_mo\\PADEX12.txt"},
                      Case{"every_ascii_byte_in_one_text",
                           [] {
                               std::string all;
                               for (int byte = 1; byte < 0x80; ++byte) all += char(byte);
                               return all;
                           }()},
                      // Full-width a and b (0x82 0x81, 0x82 0x82) have upper-case forms in code
                      // page 932; the ASCII before them is done before the two-byte letter is met.
                      Case{"two_byte_letters_after_ascii", "c:\\abc\\\x82\x81\x82\x82.txt"},
                      Case{"two_byte_letters_first", "\x82\x81z"},
                      // 0x5C as the second byte of a two-byte character, and a half-width kana.
                      Case{"second_byte_0x5c", "a\x95\x5C" "b"},
                      Case{"half_width_kana", "x\xB1y"},
                      Case{"high_byte_last", "abc\xFF"}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(Win32UpperCase, FoldsTwoByteLettersOfCodePage932) {
    // Proof that texts with a two-byte character really reach CharUpperA: full-width a becomes
    // full-width A (0x82 0x60) there, which no byte rule would give.
    ASSERT_EQ(GetACP(), 932u);
    EXPECT_EQ(byPlatform("ab\x82\x81"), "AB\x82\x60");
}

}  // namespace
