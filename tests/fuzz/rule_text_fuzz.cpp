// Fuzz target: rule text through splitting into lines (at LF, with a CR right before it), comment
// removal and the scan plan, compared with the rules written out plainly.
#include "tests/fuzz/fuzz_support.h"

#include <memory>

#include "scanner/core/path_list.h"
#include "scanner/core/scan_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryPlatform platform;
    // Base folders that exist, so that flat specs give skip folders too.
    platform.addFolder("C:\\flat");
    platform.addFile("C:\\a");
    auto run = std::make_unique<ScanRun>();
    initRun(*run, platform);
    create(run->ruleLines, run->heap, 2);

    const std::string text = asText(data, size);
    splitRuleText(run->ruleLines, text.c_str());
    removeCommentLines(run->ruleLines);

    // Every piece but the last was followed by an LF, and loses the CR in front of it.
    std::vector<std::string> expected;
    const std::string& cut = text;
    for (size_t start = 0; start < cut.size();) {
        size_t end = cut.find('\n', start);
        std::string line = cut.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != ';') expected.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    FUZZ_CHECK(entries(run->ruleLines) == expected, "rule lines differ from the text's lines");

    ScanPlan plan;
    buildScanPlan(platform, run->heap, run->ruleLines, plan);
    std::vector<std::string> skip, flat, extras, trees, exclusions;
    for (const std::string& line : expected) {
        if (line[0] == '-') skip.push_back(line.substr(1));
    }
    for (const std::string& line : expected) {
        if (line[0] != '*') continue;
        flat.push_back(line.substr(1));
        std::string base = line.substr(1, line.find(',') == std::string::npos ? std::string::npos : line.find(',') - 1);
        if (base.size() <= maxTextLength && platform.exists(base)) skip.push_back(base);
    }
    for (const std::string& line : expected) {
        if (line[0] == '+') extras.push_back(line.substr(1));
        if (line[0] == '\\' || line[0] == '.' || (line.size() > 1 && line[1] == ':')) trees.push_back(line);
        if (line[0] == '!') exclusions.push_back(line.substr(1));
    }
    FUZZ_CHECK(entries(plan.skipFolders) == skip, "skip folders differ");
    FUZZ_CHECK(entries(plan.flatSpecs) == flat, "flat specs differ");
    FUZZ_CHECK(entries(plan.literalEntries) == extras, "literal entries differ");
    FUZZ_CHECK(entries(plan.treeSpecs) == trees, "tree specs differ");
    FUZZ_CHECK(entries(plan.exclusions) == exclusions, "exclusions differ");
    return 0;
}
