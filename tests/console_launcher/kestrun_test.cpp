// kestrun.exe end to end under Wine: the console it opens, the folder the command runs in, the
// usage box, the refusal of commands too long to run unchanged, folders whose names the ANSI code
// page cannot hold, and decoy interpreters it must never start.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/current_test.h"
#include "tests/support/real_entries.h"
#include "tests/support/test_files.h"
#include "tests/support/ui_driver.h"

namespace {

const char decoyMarker[] = "decoy-ran.txt";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every test gets kestrun.exe in a folder of its own, a folder to start it in, and two folders
// with the batch file "tell.bat", one with blanks in its name. Each of these folders holds a
// decoy "cmd.exe". The batch file writes the console's current directory and its own arguments
// into the report file.
class KestrunTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(files::makeFreshFolder(currentTestName(), root));
        launcherFolder = files::join(root, "launcher");
        startFolder = files::join(root, "start");
        batchFolder = files::join(root, "batch folder with blanks");
        plainFolder = files::join(root, "plain");
        report = files::join(root, "report.txt");
        std::string batch = "@echo [%CD%] [%*]>\"" + report + "\"\r\n";
        for (const std::string& folder : {launcherFolder, startFolder, batchFolder, plainFolder}) {
            ASSERT_TRUE(files::makeFolder(folder));
            ASSERT_TRUE(files::placeProgram(files::builtProgram("decoy_cmd.exe"), folder, "cmd.exe"));
        }
        for (const std::string& folder : {startFolder, batchFolder, plainFolder}) {
            ASSERT_TRUE(files::writeFile(files::join(folder, "tell.bat"), batch));
        }
        ASSERT_TRUE(files::placeProgram(files::builtProgram("kestrun.exe"), launcherFolder, "kestrun.exe"));
        kestrunPath = files::join(launcherFolder, "kestrun.exe");
    }

    void TearDown() override {
        if (!kestrun.handle.get()) return;
        ui::endDescendants(kestrun.id);
        EXPECT_TRUE(ui::descendantProcesses(kestrun.id).empty());
        DWORD exitCode = 0;
        if (!ui::waitForExit(kestrun, 0, exitCode)) ui::killProcess(kestrun);
    }

    // The folder names in text, written <start>, <batch> and <plain>, made real.
    std::string expand(const std::string& text) const {
        return replaceAll(replaceAll(replaceAll(text, "<start>", startFolder), "<batch>", batchFolder), "<plain>",
                          plainFolder);
    }

    void start(const std::string& commandLine) {
        ASSERT_TRUE(ui::startProcess(kestrunPath, commandLine, startFolder, kestrun));
    }

    void expectExitCode(DWORD expected) {
        DWORD exitCode = 99;
        ASSERT_TRUE(ui::waitForExit(kestrun, ui::defaultTimeoutMs, exitCode));
        EXPECT_EQ(exitCode, expected);
    }

    void expectExitCodeZero() { expectExitCode(0); }

    std::vector<std::string> foldersWhereADecoyRan() const {
        std::vector<std::string> ran;
        for (const std::string& folder : {launcherFolder, startFolder, batchFolder, plainFolder}) {
            if (files::exists(files::join(folder, decoyMarker))) ran.push_back(folder);
        }
        return ran;
    }

    // Waits for kestrun's box, checks that nothing has been started meanwhile, presses OK and
    // checks that kestrun ended with exitCode and nothing was started at all.
    void expectOnlyABox(const ui::MessageBoxParts& expected, DWORD exitCode = 0) {
        HWND box = nullptr;
        ASSERT_TRUE(ui::waitForWindow(kestrun.id, "#32770", ui::defaultTimeoutMs, box));
        ui::MessageBoxParts parts;
        ASSERT_TRUE(ui::readMessageBox(box, parts));
        EXPECT_EQ(parts.owner, expected.owner);
        EXPECT_EQ(parts.caption, expected.caption);
        EXPECT_EQ(parts.text, expected.text);
        EXPECT_EQ(parts.buttons, expected.buttons);
        EXPECT_EQ(parts.hasIcon, expected.hasIcon);
        EXPECT_TRUE(ui::descendantProcesses(kestrun.id).empty());

        ASSERT_TRUE(ui::pressButton(box, IDOK));
        expectExitCode(exitCode);
        EXPECT_TRUE(ui::descendantProcesses(kestrun.id).empty());
        EXPECT_FALSE(files::exists(report));
        EXPECT_EQ(foldersWhereADecoyRan(), std::vector<std::string>());
    }

    std::string root;
    std::string launcherFolder;
    std::string startFolder;
    std::string batchFolder;
    std::string plainFolder;
    std::string report;
    std::string kestrunPath;
    ui::Process kestrun;
};

struct ConsoleCase {
    const char* name;
    std::string argumentText;
    std::string expectedReport;
};

void PrintTo(const ConsoleCase& row, std::ostream* out) { *out << row.name; }

class KestrunConsoleTest : public KestrunTest, public testing::WithParamInterface<ConsoleCase> {};

TEST_P(KestrunConsoleTest, RunsTheCommandInTheSystemConsoleThatStaysOpen) {
    const ConsoleCase& row = GetParam();
    start(ui::commandLineFor(kestrunPath, " " + expand(row.argumentText)));
    expectExitCodeZero();

    // A decoy that was started instead ends the wait too, with no report.
    std::string written;
    ui::waitUntil([&] {
        if (!foldersWhereADecoyRan().empty()) return 1;
        if (!files::readFile(report, written)) return 0;
        return written.size() >= 2 && written.compare(written.size() - 2, 2, "\r\n") == 0 ? 1 : 0;
    });
    EXPECT_EQ(written, expand(row.expectedReport));
    EXPECT_EQ(foldersWhereADecoyRan(), std::vector<std::string>());

    // The interpreter stays when its command is done, and its console shows a window.
    std::vector<ui::ProcessEntry> started = ui::descendantProcesses(kestrun.id);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0].exeName, "cmd.exe");
    EXPECT_TRUE(ui::waitUntil([&] {
        for (const ui::ProcessEntry& process : ui::descendantProcesses(kestrun.id)) {
            HWND window = nullptr;
            if (ui::waitForWindow(process.id, nullptr, 0, window)) return 1;
        }
        return 0;
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, KestrunConsoleTest,
    testing::Values(
        ConsoleCase{"QuotedPathWithBlanksRunsInItsFolder", "\"<batch>\\tell.bat\"", "[<batch>] []\r\n"},
        // The folder keeps the opening quote, so the current directory stays; the text behind
        // "/k" keeps both quotes, so the interpreter still finds the batch file.
        ConsoleCase{"QuotedPathWithArgumentsStaysInTheCurrentDirectory", "\"<batch>\\tell.bat\" one two",
                    "[<start>] [one two]\r\n"},
        ConsoleCase{"UnquotedPathWithArgumentsRunsInItsFolder", "<plain>\\tell.bat one", "[<plain>] [one]\r\n"},
        ConsoleCase{"BareNameRunsInTheCurrentDirectory", "tell.bat", "[<start>] []\r\n"},
        // Two blanks behind the program: the argument text begins with a blank, which makes its
        // folder unusable and reaches the interpreter unchanged.
        ConsoleCase{"TwoBlanksAndACommandStayInTheCurrentDirectory", " tell.bat", "[<start>] []\r\n"}),
    [](const testing::TestParamInfo<ConsoleCase>& row) { return std::string(row.param.name); });

// Folders whose names the ANSI code page cannot hold, each beside the folder that the ANSI
// command line would name instead: "Música" as "Musica", "a¥b" as "a\b". The batch file writes
// the console's current directory into a file there; only the folder the command lies in may get it.
struct ForeignFolderCase {
    const char* name;
    std::wstring folder;  // below the test's folder
    std::wstring lookAlike;
};

void PrintTo(const ForeignFolderCase& row, std::ostream* out) { *out << row.name; }

class KestrunForeignFolderTest : public KestrunTest, public testing::WithParamInterface<ForeignFolderCase> {
protected:
    static bool writeWide(const std::wstring& path, const std::string& bytes) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
        return ok && written == bytes.size();
    }

    static bool readWide(const std::wstring& path, std::string& bytes) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        char buffer[1024];
        DWORD read = 0;
        bytes.clear();
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
        CloseHandle(file);
        return true;
    }
};

TEST_P(KestrunForeignFolderTest, RunsTheBatchFileInItsOwnFolder) {
    const ForeignFolderCase& row = GetParam();
    const std::wstring base = files::wide(root);
    const std::wstring folder = base + L"\\" + row.folder, lookAlike = base + L"\\" + row.lookAlike;
    const std::string batch = "@echo [%CD%]> here.txt\r\n";
    for (const std::wstring& at : {folder, lookAlike}) {
        // The look-alike "a\b" is a folder inside a folder.
        for (size_t slash = at.find(L'\\', base.size() + 1); slash != std::wstring::npos; slash = at.find(L'\\', slash + 1))
            CreateDirectoryW(at.substr(0, slash).c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryW(at.c_str(), nullptr));
        ASSERT_TRUE(writeWide(at + L"\\tell.bat", batch));
    }
    const std::wstring launcher = files::wide(kestrunPath);
    ASSERT_TRUE(ui::startProcess(launcher, L"\"" + launcher + L"\" \"" + folder + L"\\tell.bat\"",
                                 files::wide(startFolder), kestrun));
    expectExitCodeZero();

    // The batch file that ran in the look-alike folder ends the wait too.
    std::string written;
    ui::waitUntil([&] {
        std::string elsewhere;
        if (readWide(lookAlike + L"\\here.txt", elsewhere)) return 1;
        if (!readWide(folder + L"\\here.txt", written)) return 0;
        return written.size() >= 2 && written.compare(written.size() - 2, 2, "\r\n") == 0 ? 1 : 0;
    });
    EXPECT_EQ(GetFileAttributesW((lookAlike + L"\\here.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((files::wide(startFolder) + L"\\here.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // The console writes %CD% in the ANSI code page, best fit and all, so its text alone cannot
    // tell "Música" from "Musica": that the file lies in the folder itself does.
    char bestFit[2 * MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, bestFit, sizeof bestFit, nullptr, nullptr);
    EXPECT_EQ(written, "[" + std::string(bestFit) + "]\r\n");
    EXPECT_EQ(foldersWhereADecoyRan(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Names, KestrunForeignFolderTest,
    testing::Values(ForeignFolderCase{"AccentedFolder", L"M\u00FAsica", L"Musica"},
                    ForeignFolderCase{"FolderWithAYenSign", L"a\u00A5b", L"a\\b"}),
    [](const testing::TestParamInfo<ForeignFolderCase>& row) { return std::string(row.param.name); });

struct UsageCase {
    const char* name;
    std::string tail;  // what follows the quoted program path
};

void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }

class KestrunUsageTest : public KestrunTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(KestrunUsageTest, ShowsOnlyTheUsageBox) {
    start(ui::commandLineFor(kestrunPath, GetParam().tail));
    ui::MessageBoxParts usage;
    usage.caption = "kestrun 0.01";
    usage.text = "kestrun.exe foo.exe";
    usage.buttons = {IDOK};
    usage.hasIcon = 0;
    expectOnlyABox(usage);
}

INSTANTIATE_TEST_SUITE_P(WithoutArguments, KestrunUsageTest,
                         testing::Values(UsageCase{"NothingBehindTheProgram", ""}, UsageCase{"OneBlank", " "}),
                         [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

struct TooLongCase {
    const char* name;
    int commandLineOver519;  // else the argument text is over 508 in a short command line
    std::string text;
};

void PrintTo(const TooLongCase& row, std::ostream* out) { *out << row.name; }

class KestrunTooLongTest : public KestrunTest, public testing::WithParamInterface<TooLongCase> {};

// The command would run the batch file if it were started, cut or not.
TEST_P(KestrunTooLongTest, RefusesAndStartsNothing) {
    const TooLongCase& row = GetParam();
    std::string command = "\"" + batchFolder + "\\tell.bat\" ";
    std::string commandLine;
    if (row.commandLineOver519) {
        commandLine = ui::commandLineFor(kestrunPath, " " + command);
        ASSERT_LT(commandLine.size(), 520u);
        commandLine += std::string(520 - commandLine.size(), 'x');
    } else {
        // A program name of one letter leaves room for 509 characters of argument text.
        ASSERT_LT(command.size(), 509u);
        commandLine = "k " + command + std::string(509 - command.size(), 'x');
        ASSERT_LE(commandLine.size(), 519u);
    }
    start(commandLine);
    ui::MessageBoxParts refusal;
    refusal.caption = "kestrun 0.01";
    refusal.text = row.text;
    refusal.buttons = {IDOK};
    refusal.hasIcon = 1;
    expectOnlyABox(refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, KestrunTooLongTest,
    testing::Values(TooLongCase{"CommandLineOf520", 1,
                                "The command line is longer than 519 characters. Nothing was started."},
                    TooLongCase{"ArgumentTextOf509", 0,
                                "The command is longer than the 508 characters that fit behind \"cmd.exe /k \". "
                                "Nothing was started."}),
    [](const testing::TestParamInfo<TooLongCase>& row) { return std::string(row.param.name); });

// Runs in a Wine prefix of its own (see CMakeLists.txt): the test takes the command interpreter
// out of that prefix's system folder, so the console cannot be started. The decoys beside
// kestrun.exe and in the current directory must not be started instead.
class KestrunWithoutInterpreterTest : public KestrunTest {
protected:
    void SetUp() override {
        KestrunTest::SetUp();
        char system[MAX_PATH];
        UINT length = GetSystemDirectoryA(system, MAX_PATH);
        ASSERT_TRUE(length > 0 && length < MAX_PATH);
        interpreter = files::join(system, "cmd.exe");
        aside = interpreter + ".aside";
        // A run that ended before it could put the interpreter back has left it aside already.
        if (!files::exists(aside)) {
            ASSERT_TRUE(MoveFileA(interpreter.c_str(), aside.c_str()));
        }
        ASSERT_FALSE(files::exists(interpreter));
    }

    void TearDown() override {
        KestrunTest::TearDown();
        EXPECT_TRUE(MoveFileA(aside.c_str(), interpreter.c_str()));
    }

    std::string interpreter;
    std::string aside;
};

std::string systemMessage(DWORD error) {
    char* message = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<char*>(&message), 0, nullptr);
    std::string text = message ? message : "";
    LocalFree(message);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

TEST_F(KestrunWithoutInterpreterTest, ShowsWhatCouldNotBeStartedAndWhyAndEndsWithOne) {
    start(ui::commandLineFor(kestrunPath, " \"" + batchFolder + "\\tell.bat\""));
    ASSERT_FALSE(systemMessage(ERROR_FILE_NOT_FOUND).empty());
    ui::MessageBoxParts failure;
    failure.caption = "kestrun 0.01";
    failure.text = "The console could not be started: " + interpreter + "\n" + systemMessage(ERROR_FILE_NOT_FOUND);
    failure.buttons = {IDOK};
    failure.hasIcon = 1;
    expectOnlyABox(failure, 1);
}

}  // namespace
