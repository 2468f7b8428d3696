// Judging and counting hostile-input cases, and the Unix-side fixtures they need.
#include "tests/e2e/hostile_support.h"

#include <gtest/gtest.h>

namespace hostile {

Verdict judge(const ScanResult& result, std::initializer_list<DWORD> exitCodes, const std::string& oldBytes,
              const std::string& nowBytes, const std::string& completeNew) {
    bool documentedExit = false;
    for (DWORD code : exitCodes) documentedExit = documentedExit || result.exitCode == code;
    if (!result.finished || !documentedExit) return Verdict::lost;
    if (nowBytes == oldBytes) return Verdict::oldKept;
    return nowBytes == completeNew ? Verdict::newComplete : Verdict::lost;
}

void count(const std::string& kind, Verdict verdict) {
    // The counts lie beside the test programs' folder, in the build's "reliability" folder.
    std::string folder = files::builtProgram("..\\reliability");
    CreateDirectoryA(folder.c_str(), nullptr);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
        if (c == '/') c = '-';
    }
    std::string line = "hostile\t" + kind + "\tcases\t1\t" + (verdict == Verdict::oldKept ? "1" : "0") + "\t" +
                       (verdict == Verdict::newComplete ? "1" : "0") + "\t-\t" + (verdict == Verdict::lost ? "1" : "0") +
                       "\n";
    EXPECT_TRUE(files::writeFile(files::join(folder, "hostile-" + name + ".tsv"), line));
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int runShell(const std::string& command) {
    // Wine starts a Unix program without a handle to wait on, so the command touches a marker
    // when it is done, and the wait is for the marker.
    char temporary[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length >= sizeof temporary) return 0;
    std::string markerName = "hostile-shell-" + std::to_string(GetCurrentProcessId());
    std::string marker = files::join(temporary, markerName);
    DeleteFileA(marker.c_str());
    std::string unixFolder = files::unixPathOf(temporary);
    if (unixFolder.empty()) return 0;
    // Wine splits a Unix program's command line by the Windows rules: double quotes group.
    std::string commandLine = "sh -c \"" + command + "; touch " + shellQuoted(unixFolder + "/" + markerName) + "\"";
    ui::Process process;
    if (!ui::startProcess("Z:\\bin\\sh", commandLine, "", process)) return 0;
    int done = ui::waitUntil([&] { return files::exists(marker); });
    DeleteFileA(marker.c_str());
    return done;
}

int removeTree(const std::string& windowsPath) {
    if (GetFileAttributesA(windowsPath.c_str()) == INVALID_FILE_ATTRIBUTES) return 1;
    std::string unixPath = files::unixPathOf(windowsPath);
    if (unixPath.empty() || unixPath == "/") return 0;
    runShell("rm -rf " + shellQuoted(unixPath));
    return GetFileAttributesA(windowsPath.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace hostile
