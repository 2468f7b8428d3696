// The progress dialog's template as mavrelScan.exe carries it, decoded field by field from the
// program file's resource IDD_SCAN_PROGRESS.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "common/windows_header.h"
#include "scanner/ui/resources/progress_dialog_ids.h"

namespace {

using ::testing::ElementsAre;

// Reads the fields of an extended dialog template in order.
class TemplateReader {
public:
    TemplateReader(const BYTE* bytes, DWORD size) : bytes_(bytes), size_(size) {}

    // The bytes must be taken in the template's own order, since each call moves offset_ on.
    // Multi-byte values are low byte first.
    WORD word() { return WORD(take(2)); }
    DWORD dword() { return take(4); }
    BYTE byte() { return BYTE(take(1)); }

    // A name or an ordinal: ordinals read as "#" and their number.
    std::u16string nameOrOrdinal() {
        // The first word decides: 0xFFFF means an ordinal follows, so FFFF 0082 reads as "#130".
        // Any other word is already the first unit of the text, or its terminator when the name is
        // empty, so it is given back before text() reads.
        if (word() == 0xFFFF) return u"#" + number(word());
        offset_ -= 2;
        return text();
    }

    // Takes the terminating zero too, but leaves it out of the result. Past the end take() answers
    // 0, which also ends the loop.
    std::u16string text() {
        std::u16string result;
        while (WORD c = word()) result += char16_t(c);
        return result;
    }

    // Rounds up to a multiple of 4 counted from the template's start: 170 becomes 172, and 56
    // stays 56.
    void alignToDword() { offset_ = (offset_ + 3) & ~DWORD(3); }
    DWORD offset() const { return offset_; }
    bool overran() const { return overran_; }

private:
    static std::u16string number(WORD value) {
        std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }

    // A read that does not fit answers 0 and moves to the end. overran_ is never reset, so one
    // check after all reads is enough.
    DWORD take(DWORD count) {
        if (offset_ + count > size_) {
            overran_ = true;
            offset_ = size_;
            return 0;
        }
        DWORD value = 0;
        // Bytes 41 00 04 80 give 0x80040041.
        for (DWORD i = 0; i < count; ++i) value |= DWORD(bytes_[offset_ + i]) << (8 * i);
        offset_ += count;
        return value;
    }

    // Borrowed: the module must stay loaded while the reader is used.
    const BYTE* bytes_;
    DWORD size_;
    DWORD offset_ = 0;
    bool overran_ = false;
};

// The expected controls are written as positional initializers, so reordering these fields would
// change their meaning.
struct ControlTemplate {
    DWORD helpId, exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::u16string className, text;
    WORD creationDataSize;

    bool operator==(const ControlTemplate& other) const {
        return helpId == other.helpId && exStyle == other.exStyle && style == other.style && x == other.x &&
               y == other.y && cx == other.cx && cy == other.cy && id == other.id &&
               className == other.className && text == other.text && creationDataSize == other.creationDataSize;
    }
};

// GoogleTest finds this by its name and prints it when a match fails. The UTF-16 texts appear only
// as lengths.
void PrintTo(const ControlTemplate& c, std::ostream* out) {
    *out << "{id " << c.id << ", style 0x" << std::hex << c.style << ", ex 0x" << c.exStyle << std::dec << ", help "
         << c.helpId << ", " << c.x << "," << c.y << " " << c.cx << "x" << c.cy << ", class of "
         << c.className.size() << " units, text of " << c.text.size() << " units}";
}

// Looks in the folder of the running test program, not in the current directory.
std::string programPath(const char* fileName) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    PathRemoveFileSpecA(path);
    PathAppendA(path, fileName);
    return path;
}

TEST(DialogTemplate, MavrelScanCarriesTheProgressDialogExactly) {
    // Mapped as data, so none of the program's code runs.
    HMODULE program = LoadLibraryExA(programPath("mavrelScan.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(IDD_SCAN_PROGRESS), MAKEINTRESOURCEA(5));
    ASSERT_NE(found, nullptr);
    DWORD size = SizeofResource(program, found);
    auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(program, found)));
    ASSERT_NE(bytes, nullptr);

    TemplateReader r(bytes, size);
    EXPECT_EQ(r.word(), 1);       // version of the extended format
    EXPECT_EQ(r.word(), 0xFFFF);  // its signature
    EXPECT_EQ(r.dword(), 0u);     // help id
    EXPECT_EQ(r.dword(), 0x80u);  // WS_EX_TOOLWINDOW
    // Bit 0x40 is DS_SETFONT; because of it the font fields follow the caption.
    EXPECT_EQ(r.dword(), 0x80040041u);
    WORD controlCount = r.word();
    EXPECT_EQ(controlCount, 3);
    EXPECT_EQ(short(r.word()), 0);
    EXPECT_EQ(short(r.word()), 0);
    EXPECT_EQ(short(r.word()), 195);
    EXPECT_EQ(short(r.word()), 57);
    EXPECT_EQ(r.nameOrOrdinal(), u"");  // no menu
    EXPECT_EQ(r.nameOrOrdinal(), u"");  // the default dialog class
    EXPECT_EQ(r.text(), u"");           // an empty caption
    EXPECT_EQ(r.word(), 9);             // points
    EXPECT_EQ(r.word(), 0);             // weight
    EXPECT_EQ(r.byte(), 0);             // not italic
    EXPECT_EQ(r.byte(), 1);             // character set
    // "ＭＳ Ｐゴシック"
    EXPECT_EQ(r.text(), std::u16string({0xFF2D, 0xFF33, 0x0020, 0xFF30, 0x30B4, 0x30B7, 0x30C3, 0x30AF}));

    std::vector<ControlTemplate> controls;
    // Stopping at an overrun keeps a wrong count from adding more records of zeros.
    for (WORD i = 0; i < controlCount && !r.overran(); ++i) {
        // Each control starts on a DWORD boundary: the second ends at offset 170, so the third
        // starts at 172.
        r.alignToDword();
        ControlTemplate c;
        c.helpId = r.dword();
        c.exStyle = r.dword();
        c.style = r.dword();
        c.x = short(r.word());
        c.y = short(r.word());
        c.cx = short(r.word());
        c.cy = short(r.word());
        c.id = r.dword();
        c.className = r.nameOrOrdinal();
        c.text = r.nameOrOrdinal();
        // No creation data is skipped here, which fits only a size of 0, as expected below.
        c.creationDataSize = r.word();
        controls.push_back(c);
    }
    // Needed because zeros from failed reads could pass for expected values.
    EXPECT_FALSE(r.overran());
    // Nothing may follow the last control, not even padding.
    EXPECT_EQ(r.offset(), size);
    // Ordinal 0x82 is the static class, 0x80 the button class.
    EXPECT_THAT(controls,
                ElementsAre(ControlTemplate{0, 0, 0x5000000C, 7, 6, 181, 8, IDC_STATUS_TEXT, u"#130", u"", 0},
                            ControlTemplate{0, 0, 0x50000001, 7, 20, 181, 14, IDC_PROGRESS_BAR, u"msctls_progress32",
                                            u"Progress1", 0},
                            ControlTemplate{0, 0, 0x50010000, 72, 38, 50, 14, IDC_CANCEL_BUTTON, u"#128", u"CANCEL", 0}));
    // Ends the mapping behind bytes and r; controls holds its own copies.
    FreeLibrary(program);
}

}  // namespace
