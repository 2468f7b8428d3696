// Names that the ANSI code page cannot hold, with the real mavrelScan.exe under Wine: over the
// fixture that make_foreign_names.sh made on the Unix side, every listed path opens the entry it
// was listed for, and rule text or a program folder the code page cannot spell never becomes
// another path.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>

#include "tests/e2e/scanner_folder.h"
#include "tests/platform/foreign_names.h"
#include "tests/support/real_entries.h"

namespace {

using Lines = std::vector<std::string>;

// Where the path's last separator is; a second byte 0x5C is none.
size_t lastSeparator(const std::string& path) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
            ++i;
        } else if (path[i] == '\\') {
            found = i;
        }
    }
    return found;
}

std::vector<std::string> firstFew(std::vector<std::string> texts) {
    if (texts.size() > 5) texts.resize(5);
    return texts;
}

// Listing the fixture's entries and opening each for its identity takes seconds under Wine; no
// test changes the fixture, so it is read once for all of them.
const std::vector<RealEntry>& fixtureEntries(const std::string& folder) {
    static const std::vector<RealEntry> entries = files::realEntriesBelow(folder);
    return entries;
}

class ForeignNamesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("MAVREL_FOREIGN_NAMES");
        ASSERT_NE(folder, nullptr) << "the fixture of foreign names is missing";
        fixture = folder;
        real = fixtureEntries(fixture);
        ASSERT_EQ(real.size(), std::size(foreignNames) + size_t(crowdSize));
        for (const RealEntry& entry : real) {
            byIdentity[entry.identity] = &entry;
            if (!entry.shortName.empty()) byShortName[parentOf(entry.path) + "|" + upperAscii(entry.shortName)] = &entry;
        }
        ASSERT_TRUE(scanner.prepare(currentTestName()));
        scanner.settings("ProgressShow=0\r\n");
    }

    Lines scan(const std::string& rules) {
        scanner.rules(rules);
        ScanResult result = scanner.run();
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0u);
        return crlfLines(scanner.pathList());
    }

    // Checks that every line leads to a real entry of the fixture, under the entry its folder's
    // line leads to, by the entry's own name or its short name, and no entry twice. Answers the
    // real paths of the entries listed.
    std::set<std::string> checkLines(const Lines& lines) {
        std::set<std::string> listed;
        std::map<std::string, std::string> realOfLine = {{fixture, ""}};
        int crowdSeen = 0;
        for (const std::string& line : lines) {
            SCOPED_TRACE(::testing::PrintToString(line));
            size_t slash = lastSeparator(line);
            if (slash == std::string::npos) {
                ADD_FAILURE() << "no folder";
                continue;
            }
            const std::string parent = line.substr(0, slash), name = line.substr(slash + 1);
            EXPECT_EQ(name.find_first_of("?*"), std::string::npos);
            auto parentEntry = realOfLine.find(parent);
            if (parentEntry == realOfLine.end()) {
                ADD_FAILURE() << "its folder has no line before it";
                continue;
            }
            const RealEntry* entry = nullptr;
            // Opening a short name under Wine hashes every name of its folder: of the crowd, only
            // every 50th line is opened, the others are told by their short names.
            if (parentEntry->second == "crowd" && crowdSeen++ % 50 != 0) {
                auto found = byShortName.find("crowd|" + upperAscii(name));
                if (found != byShortName.end()) entry = found->second;
            } else {
                EntryIdentity identity;
                if (files::entryReachedBy(line, identity)) {
                    auto found = byIdentity.find(identity);
                    if (found != byIdentity.end()) entry = found->second;
                }
            }
            if (!entry) {
                ADD_FAILURE() << "leads to no entry of the fixture";
                continue;
            }
            EXPECT_EQ(parentOf(entry->path), parentEntry->second) << entry->path << " under the wrong parent";
            EXPECT_TRUE(listed.insert(entry->path).second) << entry->path << " listed twice";
            if (const char* ansiName = ansiNameOf(entry->path)) {
                EXPECT_EQ(name, ansiName);
            } else {
                EXPECT_EQ(upperAscii(name), upperAscii(entry->shortName));
            }
            realOfLine[line] = entry->path;
        }
        return listed;
    }

    void expectListed(const std::set<std::string>& listed, const std::set<std::string>& expected) {
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(), std::back_inserter(missing));
        std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(), std::back_inserter(extra));
        EXPECT_EQ(firstFew(missing), std::vector<std::string>());
        EXPECT_EQ(firstFew(extra), std::vector<std::string>());
    }

    std::string fixture;
    std::vector<RealEntry> real;
    std::map<EntryIdentity, const RealEntry*> byIdentity;
    std::map<std::string, const RealEntry*> byShortName;
    ScannerFolder scanner;
};

TEST_F(ForeignNamesEndToEnd, ATreeRuleListsEveryEntryOnceByAPathThatOpensIt) {
    Lines lines = scan(fixture + ",*,\\\r\n");
    std::set<std::string> listed = checkLines(lines);
    EXPECT_EQ(lines.size(), listed.size());
    expectListed(listed, entriesToList(real));
    // Björk is entered by its short name: its file is listed beside, not instead of, Bjork's.
    EXPECT_TRUE(listed.count("Bj\u00F6rk\\inner.txt"));
    EXPECT_TRUE(listed.count("Bjork\\inner.txt"));
    EXPECT_TRUE(listed.count("..\u00A5x\\inner.txt"));
}

TEST_F(ForeignNamesEndToEnd, AFlatRuleListsTheFolderItselfTheSameWay) {
    Lines lines = scan("*" + fixture + ",*\r\n");
    std::set<std::string> listed = checkLines(lines);
    EXPECT_EQ(lines.size(), listed.size());
    std::set<std::string> topLevel;
    for (const std::string& path : entriesToList(real)) {
        if (parentOf(path).empty()) topLevel.insert(path);
    }
    expectListed(listed, topLevel);
}

// The ANSI command line would hand over "+cafe.txt", a path other than the one given.
TEST_F(ForeignNamesEndToEnd, RuleTextTheCodePageCannotHoldIsRefusedAndChangesNothing) {
    scanner.rules("+from the rule file\r\n");
    scanner.write("data\\path", "old entry\r\n");
    const std::wstring exe = files::wide(scanner.at("mavrelScan.exe"));
    ui::Process process;
    ASSERT_TRUE(ui::startProcess(exe, L"\"" + exe + L"\" +caf\u00E9.txt", files::wide(scanner.path()), process));
    HWND box = nullptr;
    EXPECT_TRUE(ui::waitForWindow(process.id, "#32770", ui::defaultTimeoutMs, box));
    ui::MessageBoxParts parts;
    if (box && ui::readMessageBox(box, parts)) {
        EXPECT_EQ(parts.caption, "Error");
        EXPECT_TRUE(parts.hasIcon);
        EXPECT_THAT(parts.buttons, ::testing::ElementsAre(IDOK));
        // The system's own text for a character without a mapping in the code page.
        char text[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       ERROR_NO_UNICODE_TRANSLATION, LANG_USER_DEFAULT, text, sizeof text, nullptr);
        auto withoutLineEnd = [](std::string message) { return message.substr(0, message.find_last_not_of("\r\n") + 1); };
        EXPECT_EQ(withoutLineEnd(parts.text), withoutLineEnd(text));
        EXPECT_NE(withoutLineEnd(text), "");
        ui::pressButton(box, IDOK);
    }
    DWORD exitCode = 99;
    if (!ui::waitForExit(process, scannerTimeoutMs, exitCode)) ui::killProcess(process);
    EXPECT_EQ(exitCode, 1u);
    EXPECT_EQ(scanner.pathList(), "old entry\r\n");
    EXPECT_EQ(scanner.read("mavrelScan.ini"), "[GENERAL]\r\nProgressShow=0\r\n");
}

// Its relative paths resolve against the folder's short path, which leads to the folder itself.
TEST_F(ForeignNamesEndToEnd, AProgramFolderTheCodePageCannotHoldRunsThere) {
    const std::wstring folder = files::wide(scanner.path()) + L"\\M\u00FAsica";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\data").c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(files::wide(scanner.at("mavrelScan.exe")).c_str(), (folder + L"\\mavrelScan.exe").c_str(), TRUE));
    // The same-looking folder that best fit would name.
    ASSERT_TRUE(scanner.makeFolder("Musica\\data"));
    auto writeWide = [](const std::wstring& path, const std::string& bytes) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
    };
    writeWide(folder + L"\\ScanRule.ini", "+listed\r\n");
    writeWide(folder + L"\\mavrelScan.ini", "[GENERAL]\r\nProgressShow=0\r\n");
    ui::Process process;
    const std::wstring exe = folder + L"\\mavrelScan.exe";
    ASSERT_TRUE(ui::startProcess(exe, L"\"" + exe + L"\"", files::wide(scanner.path()), process));
    DWORD exitCode = 99;
    if (!ui::waitForExit(process, scannerTimeoutMs, exitCode)) ui::killProcess(process);
    EXPECT_EQ(exitCode, 0u);
    HANDLE list = CreateFileW((folder + L"\\data\\path").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(list, INVALID_HANDLE_VALUE);
    char bytes[64] = {};
    DWORD read = 0;
    ReadFile(list, bytes, sizeof bytes - 1, &read, nullptr);
    CloseHandle(list);
    EXPECT_EQ(std::string(bytes, read), "listed\r\n");
    EXPECT_FALSE(scanner.exists("Musica\\data\\path"));
    EXPECT_FALSE(scanner.exists("Musica\\mavrelScan.ini"));
}

}  // namespace
