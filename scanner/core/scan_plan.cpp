// The plan of a run and the scan stage that runs it.
#include "scanner/core/scan_plan.h"

#include <cstring>

#include "scanner/core/rules.h"
#include "scanner/core/scan_observer.h"
#include "scanner/core/scanners.h"

namespace {

// A flat spec's base folder, as far as it names something that exists, keeps tree walks from
// listing that folder's contents a second time. The base is the text up to the first ",", used
// only when it fits a path whole: a cut copy would name a different folder.
void addFlatBaseToSkipFolders(Platform& platform, ScanPlan& plan, const char* spec, uint32_t ruleLine) {
    const char* comma = std::strchr(spec, ',');
    size_t length = comma ? size_t(comma - spec) : std::strlen(spec);
    if (length > maxTextLength) return;
    char base[textBufferSize];
    std::memcpy(base, spec, length);
    base[length] = '\0';
    if (!platform.pathExists(base)) return;
    plan.origins.skipFolders[plan.skipFolders.count] = ruleLine;
    append(plan.skipFolders, base, length);
}

}  // namespace

void buildScanPlan(Platform& platform, Heap& heap, const StringList& lines, ScanPlan& plan) {
    create(plan.literalEntries, heap, 2);
    create(plan.flatSpecs, heap, 2);
    create(plan.treeSpecs, heap, 2);
    create(plan.skipFolders, heap, 2);
    create(plan.exclusions, heap, 2);
    // A line adds at most one entry to each list, and a flat base one more skip folder for a "*"
    // line, which is no "-" line: every list has room for one slot per rule line.
    PlanOrigins& origins = plan.origins;
    size_t slots = (size_t(lines.count) + 1) * sizeof(uint32_t);
    origins.literalEntries = static_cast<uint32_t*>(allocateZeroed(heap, slots));
    origins.flatSpecs = static_cast<uint32_t*>(allocateZeroed(heap, slots));
    origins.treeSpecs = static_cast<uint32_t*>(allocateZeroed(heap, slots));
    origins.skipFolders = static_cast<uint32_t*>(allocateZeroed(heap, slots));
    origins.exclusions = static_cast<uint32_t*>(allocateZeroed(heap, slots));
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
        addFlatBaseToSkipFolders(platform, plan, plan.flatSpecs.items[i], origins.flatSpecs[i]);
}

ScanControl runScanPlan(ScanContext& scan, const ScanPlan& plan) {
    for (uint32_t i = 0; i < plan.literalEntries.count; ++i) append(scan.output, plan.literalEntries.items[i]);
    for (uint32_t i = 0; i < plan.flatSpecs.count && !scan.stopped; ++i) {
        if (scan.observer) scan.observer->specStarted(RuleKind::flat, i);
        scanFlat(scan, plan.flatSpecs.items[i]);
    }
    if (!scan.stopped) scanTrees(scan, plan.treeSpecs, plan.skipFolders);
    if (scan.stopped) return ScanControl::stop;
    if (scan.progress) scan.progress->scanEnded();
    return ScanControl::goOn;
}
