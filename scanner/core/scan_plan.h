// The plan of a run: its rule lines sorted by kind (rules.h) into the lists the stages use, and
// the scan stage that runs it, literal entries first, then the flat scans, then the tree scans.
#pragma once

#include "scanner/core/string_list.h"

struct ScanRun;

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
};

// Sorts run.ruleLines (comment lines already removed) into plan, which is created here.
void buildScanPlan(ScanRun& run, ScanPlan& plan);
// Runs run.plan, appending to run.output.
void runScanPlan(ScanRun& run);
