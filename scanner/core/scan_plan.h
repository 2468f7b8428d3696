// The meaning of rule lines and the scan stage of a run: rule lines sorted into a plan, literal
// entries first, then the flat scans, then the tree scans.
#pragma once

#include "scanner/core/string_list.h"

struct ScanRun;

// The four lists that the rule lines are sorted into; they live until the process ends.
struct ScanPlan {
    StringList SkipDirs;   // folder texts that tree scans do not enter
    StringList FlatSpecs;  // flat scan specs, without their leading "*"
    StringList Extras;     // literal entries, without their leading "+"
    StringList TreeSpecs;  // tree scan specs, whole lines
};

// Sorts run.ruleLines into plan (created here).
void buildScanPlan(ScanRun& run, ScanPlan& plan);
// Builds the plan from run.ruleLines and runs it, appending to run.output.
void runScan(ScanRun& run);
