// Judging and counting hostile-input cases.
#include "tests/e2e/hostile_support.h"

#include <gtest/gtest.h>

#include "tests/support/current_test.h"

namespace hostile {

Verdict judge(const ScanResult& result, std::initializer_list<DWORD> exitCodes, const std::string& oldBytes,
              const std::string& nowBytes, const std::string& completeNew) {
    bool documentedExit = false;
    for (DWORD code : exitCodes) documentedExit = documentedExit || result.exitCode == code;
    // The exit is judged before the list, so even a perfect list counts as lost after a timeout or
    // an unexpected exit code.
    if (!result.finished || !documentedExit) return Verdict::lost;
    // Tested first, so equal old and new lists give oldKept.
    if (nowBytes == oldBytes) return Verdict::oldKept;
    return nowBytes == completeNew ? Verdict::newComplete : Verdict::lost;
}

void count(const std::string& kind, Verdict verdict) {
    // The counts lie beside the test programs' folder, in the build's "reliability" folder.
    std::string folder = files::builtProgram("..\\reliability");
    // The result is ignored because the folder may already exist; a real failure shows when the
    // file is written.
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string name = currentTestName();
    // Exactly one of the three verdict columns is 1; a newComplete case ends in 0, 1, -, 0.
    std::string line = "hostile\t" + kind + "\tcases\t1\t" + (verdict == Verdict::oldKept ? "1" : "0") + "\t" +
                       (verdict == Verdict::newComplete ? "1" : "0") + "\t-\t" + (verdict == Verdict::lost ? "1" : "0") +
                       "\n";
    EXPECT_TRUE(files::writeFile(files::join(folder, "hostile-" + name + ".tsv"), line));
}

}  // namespace hostile
