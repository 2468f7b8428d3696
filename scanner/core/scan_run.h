// The run context of one scanner process: the record that the run sequence and the check of the
// rules carry through the stages. It holds data only; each stage is given the parts it uses.
#pragma once

#include <cstdint>

#include "scanner/core/hand_off.h"
#include "scanner/core/heap.h"
#include "scanner/core/path_list.h"
#include "scanner/core/path_set.h"
#include "scanner/core/platform.h"
#include "scanner/core/rules.h"
#include "scanner/core/scan_plan.h"
#include "scanner/core/settings.h"
#include "scanner/core/string_list.h"

struct ListingCache;
struct ScanContext;

struct ScanRun {
    Platform* platform = nullptr;
    Heap heap;
    ScanSettings settings;
    char programFolder[textBufferSize] = {};
    char settingsPath[textBufferSize] = {};
    char appIniPath[textBufferSize] = {};
    RuleSource ruleSource = RuleSource::RuleFile;
    StringList ruleLines;
    // For every rule line, its 1-based line number in the rule text.
    uint32_t* ruleLineNumbers = nullptr;
    // Which lines of the rule text ended in a bare LF, for the check to tell.
    RuleLineEnds ruleLineEnds;
    ScanPlan plan;
    PathSet pathSet;
    StringList output;
    // What the hand-off found: a main application it closed is started again.
    AppHandOff handOff = AppHandOff::notRunning;
    // The new path list while it is written; removed when the run has to end before it is in place.
    NewPathListFile newPathList;
    // The cache of folder listings while the run has one open (ScanCache 1).
    ListingCache* listingCache = nullptr;
    // The context of the scan while it runs, so that an end of the process in the middle of it
    // can stop the helpers that read folders ahead first.
    ScanContext* scanning = nullptr;
};
