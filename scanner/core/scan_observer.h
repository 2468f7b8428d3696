// What a check of the rules is told while the scan runs, so that it can say which line decided
// each path without a second implementation of the rules. A scan without a check has none, and
// the scanners then pay one test of a null pointer per folder.
#pragma once

#include <cstdint>

#include "scanner/core/rules.h"
#include "scanner/core/string_list.h"

class ScanObserver {
public:
    virtual ~ScanObserver() = default;
    // A flat or tree spec of the plan (its index in plan.flatSpecs or plan.treeSpecs) begins;
    // what the scanners append from now on comes from it.
    virtual void specStarted(RuleKind kind, uint32_t planIndex) = 0;
    // The scan spec's tokens, once cut and trimmed: the base folder, then the patterns.
    virtual void specTokenised(const StringList& tokens) = 0;
    // A folder (length bytes of folder, as the walk spells it) was listed, or could not be.
    virtual void folderListed(const char* folder, uint32_t length, bool listed) = 0;
    // A tree walk met the folder (a full path) and did not enter it: plan.skipFolders[skipIndex]
    // names it.
    virtual void folderSkipped(const char* folder, uint32_t skipIndex) = 0;
};
