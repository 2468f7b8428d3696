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
void addFlatBaseToSkipFolders(ScanRun& run, ScanPlan& plan, const char* spec) {
    const char* comma = std::strchr(spec, ',');
    size_t length = comma ? size_t(comma - spec) : std::strlen(spec);
    if (length > maxTextLength) return;
    char base[textBufferSize];
    std::memcpy(base, spec, length);
    base[length] = '\0';
    if (run.platform->pathExists(base)) append(plan.skipFolders, base, length);
}

}  // namespace

void buildScanPlan(ScanRun& run, ScanPlan& plan) {
    create(plan.literalEntries, run.heap, 2);
    create(plan.flatSpecs, run.heap, 2);
    create(plan.treeSpecs, run.heap, 2);
    create(plan.skipFolders, run.heap, 2);
    create(plan.exclusions, run.heap, 2);
    const StringList& lines = run.ruleLines;
    for (uint32_t i = 0; i < lines.count; ++i) {
        const char* line = lines.items[i];
        RuleKinds kinds = classifyRuleLine(line);
        if (kinds.has(RuleKind::literal)) append(plan.literalEntries, ruleText(line, RuleKind::literal));
        if (kinds.has(RuleKind::flat)) append(plan.flatSpecs, ruleText(line, RuleKind::flat));
        if (kinds.has(RuleKind::tree)) append(plan.treeSpecs, ruleText(line, RuleKind::tree));
        if (kinds.has(RuleKind::skip)) append(plan.skipFolders, ruleText(line, RuleKind::skip));
        if (kinds.has(RuleKind::exclusion)) append(plan.exclusions, ruleText(line, RuleKind::exclusion));
    }
    // The flat bases follow the skip lines, so that their existence tests come in rule order
    // after every line has been sorted.
    for (uint32_t i = 0; i < plan.flatSpecs.count; ++i) addFlatBaseToSkipFolders(run, plan, plan.flatSpecs.items[i]);
}

void runScanPlan(ScanRun& run) {
    ScanPlan& plan = run.plan;
    for (uint32_t i = 0; i < plan.literalEntries.count; ++i) append(run.output, plan.literalEntries.items[i]);
    for (uint32_t i = 0; i < plan.flatSpecs.count; ++i) scanFlat(run, plan.flatSpecs.items[i]);
    scanTrees(run, plan.treeSpecs, plan.skipFolders);
    if (run.progress) run.progress->scanEnded();
}
