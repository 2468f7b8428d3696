// The shipped programs say what they are in their file properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/windows_header.h"

namespace {

// The program is looked for in the folder of the running test executable, not in the current
// directory, so the result does not depend on where the test is started from.
std::string besideThisProgram(const std::string& name) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    PathRemoveFileSpecA(path);
    return std::string(path) + "\\" + name;
}

std::string versionText(const std::vector<char>& info, const char* key) {
    char* value = nullptr;
    UINT length = 0;
    // The block is named by language and code page in hex: 0409 is US English, 04b0 is 1200,
    // Unicode. Strings filed under another pair are not found and give an empty text.
    std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return "";
    // The value points into info, so it is copied before it is returned.
    return std::string(value);
}

struct Program {
    const char* file;
    const char* name;
    const char* description;
    const char* version;
};

class VersionResourceTest : public ::testing::TestWithParam<Program> {};

TEST_P(VersionResourceTest, NamesTheProgramItsPurposeAndVersion) {
    const Program& program = GetParam();
    std::string path = besideThisProgram(program.file);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of 0 means no version data could be found; the assertion stops before an empty buffer
    // is queried.
    ASSERT_GT(size, 0u) << path;
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
    EXPECT_EQ(versionText(info, "ProductName"), program.name);
    EXPECT_EQ(versionText(info, "FileDescription"), program.description);
    EXPECT_EQ(versionText(info, "FileVersion"), program.version);
    EXPECT_EQ(versionText(info, "OriginalFilename"), program.file);
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionResourceTest,
                         ::testing::Values(Program{"mavrelScan.exe", "mavrelScan", "mavrel path list scanner", "1.0.0"},
                                           Program{"mavrelScanCheck.exe", "mavrelScanCheck", "mavrel rule checker",
                                                   "1.0.0"},
                                           Program{"kestrun.exe", "kestrun", "console launcher", "0.01"}),
                         [](const ::testing::TestParamInfo<Program>& row) {
                             // GoogleTest takes only letters, digits and underscores here, and
                             // each name once.
                             std::string name = row.param.name;
                             return name;
                         });

}  // namespace
