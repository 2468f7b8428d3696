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

int runUnix(const std::string& program, std::initializer_list<std::string> arguments) {
    // Wine splits a Unix program's command line by the Windows rules: double quotes group.
    std::string commandLine = program.substr(program.rfind('/') + 1);
    for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
    std::string exe = "Z:" + program;
    for (char& c : exe) {
        if (c == '/') c = '\\';
    }
    ui::Process process;
    if (!ui::startProcess(exe, commandLine, "", process)) return 0;
    DWORD exitCode = 1;
    if (!ui::waitForExit(process, ui::defaultTimeoutMs, exitCode)) {
        ui::killProcess(process);
        return 0;
    }
    return exitCode == 0;
}

std::string unixPathOf(const std::string& windowsPath) {
    using ToUnix = char*(CDECL*)(const WCHAR*);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return "";
    WCHAR wide[MAX_PATH * 4];
    if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH * 4)) return "";
    char* unixPath = toUnix(wide);
    if (!unixPath) return "";
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

}  // namespace hostile
