// The meaning of rule lines and the scan stage of a run.
#include "scanner/core/scan_plan.h"

#include <cstring>

#include "scanner/core/scan_run.h"
#include "scanner/core/scanners.h"

namespace {

bool isTreeSpec(const char* line) {
    // The second character decides whatever the first one is, so a line can be of two kinds.
    return line[0] == '\\' || line[0] == '.' || (line[0] != '\0' && line[1] == ':');
}

// A flat spec's base folder, as far as it names something that exists, keeps tree walks from
// listing that folder's contents a second time. The base is the text up to the first ",", used
// only when it fits a path whole: a cut copy would name a different folder.
void addFlatBaseToSkipDirs(ScanRun& run, ScanPlan& plan, const char* spec) {
    const char* comma = std::strchr(spec, ',');
    size_t length = comma ? size_t(comma - spec) : std::strlen(spec);
    if (length > maxTextLength) return;
    char base[textBufferSize];
    std::memcpy(base, spec, length);
    base[length] = '\0';
    if (run.platform->pathExists(base)) append(plan.SkipDirs, base, length);
}

}  // namespace

void buildScanPlan(ScanRun& run, ScanPlan& plan) {
    create(plan.SkipDirs, run.heap, 2);
    create(plan.FlatSpecs, run.heap, 2);
    create(plan.Extras, run.heap, 2);
    create(plan.TreeSpecs, run.heap, 2);
    const StringList& lines = run.ruleLines;
    for (uint32_t i = 0; i < lines.count; ++i) {
        if (lines.items[i][0] == '-') append(plan.SkipDirs, lines.items[i] + 1);
    }
    for (uint32_t i = 0; i < lines.count; ++i) {
        if (lines.items[i][0] != '*') continue;
        append(plan.FlatSpecs, lines.items[i] + 1);
        addFlatBaseToSkipDirs(run, plan, lines.items[i] + 1);
    }
    for (uint32_t i = 0; i < lines.count; ++i) {
        if (lines.items[i][0] == '+') append(plan.Extras, lines.items[i] + 1);
    }
    for (uint32_t i = 0; i < lines.count; ++i) {
        if (isTreeSpec(lines.items[i])) append(plan.TreeSpecs, lines.items[i]);
    }
}

void runScan(ScanRun& run) {
    auto* plan = static_cast<ScanPlan*>(allocateZeroed(run.heap, sizeof(ScanPlan)));
    buildScanPlan(run, *plan);
    for (uint32_t i = 0; i < plan->Extras.count; ++i) append(run.output, plan->Extras.items[i]);
    for (uint32_t i = 0; i < plan->FlatSpecs.count; ++i) scanFlat(run, plan->FlatSpecs.items[i]);
    scanTrees(run, plan->TreeSpecs, plan->SkipDirs);
    if (run.progress) run.progress->scanEnded();
}
