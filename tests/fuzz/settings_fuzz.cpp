// Fuzz target: settings values of any bytes, one per key, through a whole run on the in-memory
// platform. Every run must either refuse before it changes anything or complete with a list
// and settings the user can use again.
#include "tests/fuzz/fuzz_support.h"

#include <map>
#include <memory>

namespace {

const char* const keys[] = {"PathFilePath", "PriorityStockCount", "HashSize", "ProgressShow",
                            "ProgressUpdatePer", "ProgressMax", "DelimiterString", "mavrelCommandLine",
                            "ProgressDialogPosX", "ProgressDialogPosY", "ProgressDialogWidth",
                            "ProgressDialogHeight", "ReadAheadHelpers"};

// Every file in the tree with its bytes.
std::map<std::string, std::string> snapshot(MemoryPlatform& platform) {
    std::map<std::string, std::string> files;
    for (const std::string& path : platform.filesBelow("C:\\")) files[path] = platform.fileText(path);
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is the values, one per line, in the order of keys; a line that is missing leaves
    // its key out. A value holds no line end: the profile file could not keep it.
    std::string input = asText(data, size);
    std::string settings = "[GENERAL]\r\n";
    bool pathFilePathGiven = false;
    size_t start = 0;
    for (const char* key : keys) {
        if (start > input.size()) break;
        size_t end = input.find('\n', start);
        std::string value = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? input.size() + 1 : end + 1;
        for (char& c : value) {
            if (c == '\r') c = ' ';
        }
        // An empty first line leaves the path list where it is by default.
        if (key == keys[0] && value.empty()) continue;
        if (key == keys[0]) pathFilePathGiven = true;
        settings += std::string(key) + "=" + value + "\r\n";
    }

    MemoryPlatform platform;
    platform.addFolder("C:\\app\\data");
    platform.addFile("C:\\app\\ScanRule.ini", "+C:\\new\r\n");
    platform.addFile("C:\\app\\mavrelScan.ini", settings);
    platform.addFile("C:\\app\\data\\path", "C:\\old\r\n");
    const auto before = snapshot(platform);

    auto run = std::make_unique<ScanRun>();
    int exitCode = runToExitCode(*run, platform);
    FUZZ_CHECK(exitCode == 0 || exitCode == 2 || exitCode == 4, "undocumented exit code");
    FUZZ_CHECK(platform.openFiles() == 0, "a file was left open");
    if (exitCode == 4) {
        FUZZ_CHECK(platform.boxes.size() == 1, "a refusal without exactly one message");
        FUZZ_CHECK(snapshot(platform) == before, "a refused run changed a file");
        return 0;
    }
    FUZZ_CHECK(platform.boxes.empty(), "a completed run showed a message");
    // The one file a run may add is the list itself, under whatever name the settings give it.
    std::vector<std::string> added;
    for (const auto& [path, bytes] : snapshot(platform)) {
        if (!before.count(path)) added.push_back(path);
    }
    FUZZ_CHECK(added.size() <= (exitCode == 0 ? 1u : 0u), "a file other than the list was left behind");
    if (!added.empty()) FUZZ_CHECK(platform.fileText(added[0]) == "C:\\new\r\n", "a new file that is not the list");
    const ScanSettings& s = run->settings;
    FUZZ_CHECK(s.HashSize >= 1 && s.ProgressUpdatePer >= 1, "a count below 1 was used");
    FUZZ_CHECK(run->pathSet.bucketCount == uint32_t(s.HashSize), "the set does not have HashSize buckets");
    FUZZ_CHECK(s.ReadAheadHelpers == helpersFromMachine || (s.ReadAheadHelpers >= 0 && s.ReadAheadHelpers <= 8),
               "a count of helpers outside 0 to 8");
    if (!pathFilePathGiven) {
        FUZZ_CHECK(exitCode == 0, "the default list could not be written");
        FUZZ_CHECK(platform.fileText("C:\\app\\data\\path") == "C:\\new\r\n", "the default list is not the new one");
    } else if (exitCode == 2) {
        FUZZ_CHECK(platform.fileText("C:\\app\\data\\path") == "C:\\old\r\n", "an unwritten list changed the old one");
    }
    return 0;
}
