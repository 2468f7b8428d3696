// Paths longer than the 259 characters of a plain path, up to the 519 of a text, with the real
// program under Wine: kept, read, written, kept out of walks and entered as any other path.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>

#include "tests/e2e/scanner_folder.h"

namespace {

using ::testing::Contains;
using ::testing::Not;

// Each test gets its own prepared folder in SetUp, so nothing from one run reaches another. scan
// writes the rules and settings first and then runs the program, so a test puts its files and old
// list in place before it calls scan.
class LongPathsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.prepare(currentTestName())); }

    // The finish check is an EXPECT because gtest's ASSERT macros return without a value and do
    // not compile in a function that returns one. A run that timed out therefore still comes back
    // to the caller, which goes on to its own checks.
    ScanResult scan(const std::string& rules, const std::string& settings) {
        folder.rules(rules);
        folder.settings("ProgressShow=0\r\n" + settings);
        ScanResult result = folder.run();
        EXPECT_TRUE(result.finished);
        return result;
    }

    ScannerFolder folder;
};

TEST_F(LongPathsEndToEnd, OldLinesOfUpTo506CharactersKeepTheirLineNumbers) {
    ASSERT_TRUE(folder.write("short", ""));
    std::vector<std::string> kept;
    // The length counts the whole absolute path, not the relative part that deepRelative returns;
    // the size check below holds it to that.
    for (size_t length : {270, 400, 506}) {
        const std::string relative = folder.deepRelative("old" + std::to_string(length), length, ".txt");
        ASSERT_TRUE(folder.write(relative, ""));
        ASSERT_EQ(folder.at(relative).size(), length);
        kept.push_back(folder.at(relative));
    }
    // The short relative line goes in second, giving the order 270, .\short, 400, 506, so a long
    // line must keep its number on either side of a plain one.
    kept.insert(kept.begin() + 1, ".\\short");
    std::string oldList;
    for (const std::string& line : kept) oldList += line + "\r\n";
    ASSERT_TRUE(folder.write("data\\path", oldList));
    // With only literal rules nothing lists them again: only the stock keeps them.
    EXPECT_EQ(scan("+new 1\r\n+new 2\r\n", "PriorityStockCount=4\r\n").exitCode, 0u);
    EXPECT_EQ(folder.pathList(), oldList + "new 1\r\nnew 2\r\n");
}

// The current directory holds at most 258 characters on Windows: a longer program folder runs
// from its short path, which Wine gives every folder. The folder it was started from is never
// read or written.
TEST_F(LongPathsEndToEnd, AProgramFolderOf300CharactersRunsInItselfNotWhereItWasStarted) {
    // The start folder gets a complete set of rules, settings and old list, so a program that
    // wrongly worked there would find all it needs and give itself away by its output.
    const std::string startFolder = folder.at("started here");
    ASSERT_TRUE(folder.write("started here\\ScanRule.ini", "+from the folder it was started in\r\n"));
    ASSERT_TRUE(folder.write("started here\\mavrelScan.ini", "[GENERAL]\r\nProgressShow=0\r\n"));
    ASSERT_TRUE(folder.write("started here\\data\\path", "C:\\old\\line\r\n"));
    // The bytes are taken before the run, so the comparison at the end does not repeat the texts
    // written above.
    std::map<std::string, std::string> before;
    for (const char* name : {"ScanRule.ini", "mavrelScan.ini", "data\\path"})
        before[name] = folder.read(std::string("started here\\") + name);

    const std::string program = folder.deepRelative("program", 300, "");
    const std::string programFolder = folder.at(program);
    ASSERT_EQ(programFolder.size(), 300u);
    // Only the empty data folder is made here: the list read at the end can come from this run
    // alone.
    ASSERT_TRUE(folder.makeFolder(program + "\\data"));
    ASSERT_TRUE(files::placeProgram(files::builtProgram("mavrelScan.exe"), programFolder, "mavrelScan.exe"));
    // This rule's text differs from the one in the start folder, so the single line of the
    // resulting list tells which ScanRule.ini was read.
    ASSERT_TRUE(folder.write(program + "\\ScanRule.ini", "+from its own folder\r\n"));
    ASSERT_TRUE(folder.write(program + "\\mavrelScan.ini", "[GENERAL]\r\nProgressShow=0\r\n"));

    // Wine's CreateProcess starts no program from a folder this long, in any form; Wine's loader
    // started from a Unix shell in the other folder does, as a user's shell would.
    const std::string unixStart = files::unixPathOf(startFolder);
    const std::string unixProgram = files::unixPathOf(programFolder + "\\mavrelScan.exe");
    // An empty path would still make a valid shell command, but one that starts in the wrong
    // folder or starts the wrong thing, so the test stops here.
    ASSERT_FALSE(unixStart.empty());
    ASSERT_FALSE(unixProgram.empty());
    // The && keeps wine from starting when cd fails; otherwise the program would run from some
    // other folder and the test would no longer show what it claims.
    EXPECT_TRUE(files::runUnixCommand("cd " + files::shellQuoted(unixStart) + " && wine " +
                                          files::shellQuoted(unixProgram),
                                      scannerTimeoutMs))
        << "the run did not end with exit code 0";
    EXPECT_EQ(folder.read(program + "\\data\\path"), "from its own folder\r\n");
    EXPECT_TRUE(folder.exists(program + "\\mavrelScan.ini"));
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder.read("started here\\" + name), bytes);
    }
    // Equal bytes in the three known files would not reveal a new one, so the folder and its data
    // folder are listed as well.
    EXPECT_EQ(files::listFolder(startFolder), (std::vector<std::string>{"ScanRule.ini", "data", "mavrelScan.ini"}));
    EXPECT_EQ(files::listFolder(startFolder + "\\data"), (std::vector<std::string>{"path"}));
}

TEST_F(LongPathsEndToEnd, APathListOf285CharactersIsMergedWithItsStock) {
    const std::string list = folder.deepRelative("list", 285, "path");
    ASSERT_EQ(folder.at(list).size(), 285u);
    ASSERT_TRUE(folder.write("old\\A", ""));
    ASSERT_TRUE(folder.write(list, ".\\old\\A\r\n.\\old\\gone\r\n"));
    EXPECT_EQ(scan("+new\r\n", "PriorityStockCount=2\r\nPathFilePath=" + folder.at(list) + "\r\n").exitCode, 0u);
    EXPECT_EQ(folder.read(list), ".\\old\\A\r\nnew\r\n");
    // The expected listing is one name, the part of the list's path behind its last backslash.
    EXPECT_EQ(files::listFolder(folder.at(list.substr(0, list.rfind('\\')))), (std::vector<std::string>{
                                                                                   folder.at(list).substr(
                                                                                       folder.at(list).rfind('\\') + 1)}))
        << "a temporary file was left beside the list";
}

// The rule with the leading * lists one folder without going below it, and the second rule walks
// the tree that contains it. The walk must recognise the 300-character folder as one that has its
// own flat rule and stay out.
TEST_F(LongPathsEndToEnd, AFlatFolderOf300CharactersIsKeptOutOfTheWalk) {
    const std::string flat = folder.deepRelative("tree", 300, "");
    ASSERT_TRUE(folder.write(flat + "\\inner.txt", ""));
    // Only deeper.txt can show that the walk went in: inner.txt and below are listed by the flat
    // rule in either case.
    ASSERT_TRUE(folder.write(flat + "\\below\\deeper.txt", ""));
    EXPECT_EQ(scan("*" + folder.at(flat) + ",*\r\n" + folder.at("tree") + ",*\r\n", "").exitCode, 0u);
    const std::vector<std::string> lines = crlfLines(folder.pathList());
    EXPECT_THAT(lines, Contains(folder.at(flat + "\\inner.txt")));
    EXPECT_THAT(lines, Contains(folder.at(flat + "\\below")));
    EXPECT_THAT(lines, Contains(folder.at(flat))) << "the folder itself is listed by the walk";
    EXPECT_THAT(lines, Not(Contains(folder.at(flat + "\\below\\deeper.txt")))) << "the walk went into the folder";
}

// The target folder lies outside tree, so t.txt can be listed only by going through the link, and
// it must appear under the link's path rather than the target's.
TEST_F(LongPathsEndToEnd, AFolderLinkAt318CharactersIsEntered) {
    ASSERT_TRUE(folder.write("target\\t.txt", ""));
    const std::string link = folder.deepRelative("tree", 318, "");
    // Only the parent is made, since the link cannot be created where a folder of its name already
    // stands.
    ASSERT_TRUE(folder.makeFolder(link.substr(0, link.rfind('\\'))));
    ASSERT_TRUE(files::makeFolderSymlink(folder.at(link), folder.at("target")));
    EXPECT_EQ(scan(folder.at("tree") + ",*\r\n", "").exitCode, 0u);
    const std::vector<std::string> lines = crlfLines(folder.pathList());
    EXPECT_THAT(lines, Contains(folder.at(link)));
    EXPECT_THAT(lines, Contains(folder.at(link + "\\t.txt")));
}

}  // namespace
