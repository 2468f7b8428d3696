// The plan of a run and the scan stage that runs it.
#include "scanner/core/scan_plan.h"

#include <cstring>

#include "scanner/core/rules.h"
#include "scanner/core/scan_run.h"
#include "scanner/core/scanners.h"

namespace {

// A flat spec's base folder, as far as it names something that exists, keeps tree walks from
// listing that folder's contents a second time. The base is the text up to the first ",", used
// only when it fits a path whole: a cut copy would name a different folder.
void addFlatBaseToSkipFolders(ScanRun& run, ScanPlan& plan, const char* spec, uint32_t ruleLine) {
    const char* comma = std::strchr(spec, ',');
    size_t length = comma ? size_t(comma - spec) : std::strlen(spec);
    if (length > maxTextLength) return;
    char base[textBufferSize];
    std::memcpy(base, spec, length);
    base[length] = '\0';
    if (!run.platform->pathExists(base)) return;
    plan.origins.skipFolders[plan.skipFolders.count] = ruleLine;
    append(plan.skipFolders, base, length);
}

}  // namespace

void buildScanPlan(ScanRun& run, ScanPlan& plan) {
    create(plan.literalEntries, run.heap, 2);
    create(plan.flatSpecs, run.heap, 2);
    create(plan.treeSpecs, run.heap, 2);
    create(plan.skipFolders, run.heap, 2);
    create(plan.exclusions, run.heap, 2);
    const StringList& lines = run.ruleLines;
    // A line adds at most one entry to each list, and a flat base one more skip folder for a "*"
    // line, which is no "-" line: every list has room for one slot per rule line.
    PlanOrigins& origins = plan.origins;
    size_t slots = (size_t(lines.count) + 1) * sizeof(uint32_t);
    origins.literalEntries = static_cast<uint32_t*>(allocateZeroed(run.heap, slots));
    origins.flatSpecs = static_cast<uint32_t*>(allocateZeroed(run.heap, slots));
    origins.treeSpecs = static_cast<uint32_t*>(allocateZeroed(run.heap, slots));
    origins.skipFolders = static_cast<uint32_t*>(allocateZeroed(run.heap, slots));
    origins.exclusions = static_cast<uint32_t*>(allocateZeroed(run.heap, slots));
    for (uint32_t i = 0; i < lines.count; ++i) {
        const char* line = lines.items[i];
        RuleKinds kinds = classifyRuleLine(line);
        auto sort = [&](RuleKind kind, StringList& list, uint32_t* lineOf) {
            if (!kinds.has(kind)) return;
            lineOf[list.count] = i;
            append(list, ruleText(line, kind));
        };
        sort(RuleKind::literal, plan.literalEntries, origins.literalEntries);
        sort(RuleKind::flat, plan.flatSpecs, origins.flatSpecs);
        sort(RuleKind::tree, plan.treeSpecs, origins.treeSpecs);
        sort(RuleKind::skip, plan.skipFolders, origins.skipFolders);
        sort(RuleKind::exclusion, plan.exclusions, origins.exclusions);
    }
    // The flat bases follow the skip lines, so that their existence tests come in rule order
    // after every line has been sorted.
    for (uint32_t i = 0; i < plan.flatSpecs.count; ++i)
        addFlatBaseToSkipFolders(run, plan, plan.flatSpecs.items[i], origins.flatSpecs[i]);
}

void runScanPlan(ScanRun& run) {
    ScanPlan& plan = run.plan;
    for (uint32_t i = 0; i < plan.literalEntries.count; ++i) append(run.output, plan.literalEntries.items[i]);
    for (uint32_t i = 0; i < plan.flatSpecs.count; ++i) {
        if (run.observer) run.observer->specStarted(RuleKind::flat, i);
        scanFlat(run, plan.flatSpecs.items[i]);
    }
    scanTrees(run, plan.treeSpecs, plan.skipFolders);
    if (run.progress) run.progress->scanEnded();
}
