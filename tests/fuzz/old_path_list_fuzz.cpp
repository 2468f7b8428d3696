// Fuzz target: an old path list of any bytes through the merge and output stages of a whole run
// on the in-memory platform. The list written must be exactly what the merge rules give, computed
// here plainly: kept old lines at their line numbers, each path once, exclusions left out.
#include "tests/fuzz/fuzz_support.h"

#include <memory>
#include <set>

namespace {

constexpr const char* listPath = "C:\\app\\data\\path";

std::string upper(MemoryPlatform& platform, std::string text) {
    platform.upperCase(text.data());
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses where the rules come from and how many old lines may stay.
    const bool fromCommandLine = data[0] & 1;
    const uint32_t stockCount = data[0] >> 1;
    const std::string oldBytes(reinterpret_cast<const char*>(data + 1), size - 1);

    MemoryPlatform platform;
    platform.addFolder("C:\\app\\data");
    for (const char* file : {"C:\\t\\X", "C:\\t\\y.tmp", "C:\\t\\sub\\Z", "C:\\a", "C:\\b", "C:\\c.tmp"})
        platform.addFile(file);
    const std::string rules = "+C:\\lit\r\nC:\\t,*\r\n!*.tmp\r\n!*\\sub\r\n";
    platform.addFile("C:\\app\\ScanRule.ini", rules);
    platform.addFile("C:\\app\\mavrelScan.ini",
                     "[GENERAL]\r\nProgressShow=0\r\nPriorityStockCount=" + std::to_string(stockCount) + "\r\n");
    platform.addFile(listPath, oldBytes);
    if (fromCommandLine) platform.arguments = "+C:\\cmd";

    auto run = std::make_unique<ScanRun>();
    int exitCode = runToExitCode(*run, platform);
    FUZZ_CHECK(exitCode == 0, "the run did not complete");

    std::vector<std::string> output = fromCommandLine ? std::vector<std::string>{"C:\\cmd"}
                                                      : std::vector<std::string>{"C:\\lit", "C:\\t\\X", "C:\\t\\y.tmp",
                                                                                 "C:\\t\\sub", "C:\\t\\sub\\Z"};
    std::vector<std::string> old = pieces(asText(data + 1, size - 1), "\r\n");
    for (uint32_t i = 0; i < old.size(); ++i) {
        if (!fromCommandLine && (i >= stockCount || !platform.exists(old[i]))) continue;
        output.insert(output.begin() + (i < output.size() ? i : output.size()), old[i]);
    }
    std::set<std::string> seen;
    std::string expected;
    for (const std::string& entry : output) {
        if (!seen.insert(upper(platform, entry)).second) continue;
        if (fromCommandLine || !(platform.matchSpec(entry.c_str(), "*.tmp") || platform.matchSpec(entry.c_str(), "*\\sub")))
            expected += entry + "\r\n";
    }
    FUZZ_CHECK(platform.fileText(listPath) == expected, "the list written is not the merged list");
    FUZZ_CHECK(platform.list("C:\\app\\data") == std::vector<std::string>{"path"}, "a file was left beside the list");
    FUZZ_CHECK(platform.openFiles() == 0, "a file was left open");
    return 0;
}
