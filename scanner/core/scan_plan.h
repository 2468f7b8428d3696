// The plan of a run: its rule lines sorted by kind (rules.h) into the lists the stages use, and
// the scan stage that runs it, literal entries first, then the flat scans, then the tree scans.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"
#include "scanner/core/progress_sink.h"
#include "scanner/core/scan_context.h"
#include "scanner/core/string_list.h"

// The rule line behind each entry of a plan list, as parallel arrays (one slot per entry).
struct PlanOrigins {
    uint32_t* literalEntries = nullptr;
    uint32_t* flatSpecs = nullptr;
    uint32_t* treeSpecs = nullptr;
    uint32_t* skipFolders = nullptr;
    uint32_t* exclusions = nullptr;
};

// The five lists that the rule lines are sorted into, each in rule order; they live until the
// process ends.
struct ScanPlan {
    StringList literalEntries;  // texts of "+" lines, without the "+"
    StringList flatSpecs;       // texts of "*" lines, without the "*"
    StringList treeSpecs;       // tree spec lines, whole
    // Texts of "-" lines without the "-", then the base folder of every flat spec that exists:
    // folders that tree scans do not enter.
    StringList skipFolders;
    StringList exclusions;      // texts of "!" lines, without the "!"
    // For every entry of the five lists, the index in the run's rule lines of the line it came
    // from (a flat base's skip folder: its "*" line), so that a check can name the deciding line.
    PlanOrigins origins;
};

// Sorts ruleLines (comment lines already removed) into plan, which is created here; the bases of
// flat specs are looked up on platform.
void buildScanPlan(Platform& platform, Heap& heap, const StringList& ruleLines, ScanPlan& plan);
// Runs plan, appending to scan.output. Answers stop when the display stopped the scan early.
ScanControl runScanPlan(ScanContext& scan, const ScanPlan& plan);
