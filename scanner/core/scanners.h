// The directory scanners: a flat scan lists the matching entries of one folder, a tree scan
// walks a folder and every folder below it. Both append full paths to the run's output list.
#pragma once

#include "scanner/core/platform.h"
#include "scanner/core/rules.h"
#include "scanner/core/string_list.h"

struct ScanRun;

// Where the scanners report progress. Called only while progress is on.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // A scanner is about to append path, a full path, to the output list.
    virtual void tick(const char* path) = 0;
    // Lets the user interface handle at most one waiting message.
    virtual void pump() = 0;
    // The scan has ended: whatever the display still owes the user is shown now, before the
    // run goes on.
    virtual void scanEnded() = 0;
};

// What a check of the rules is told while the scan runs, so that it can say which line decided
// each path without a second implementation of the rules. A scan without a check has none, and
// the scanners then pay one test of a null pointer per folder.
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

// Cuts a scan spec (modified in place) into tokens at ",", trims every token and strips a
// trailing "\" from the first one, the base folder. Every further token is a pattern.
void tokeniseSpec(ScanRun& run, StringList& tokens, char* spec);

// Removes leading and trailing blanks and tabs in place and traces the result, unless the token
// is empty to begin with.
void trimBlanks(ScanRun& run, char* token);
// Removes one trailing "\" in place. A last byte 0x5C that is the second byte of a two-byte
// character of the code page is part of that character and stays.
void stripTrailingBackslash(Platform& platform, char* text);

// The pattern "\" selects folders; any other pattern is the platform's wildcard match on the
// entry's bare name.
bool entryMatches(Platform& platform, const FoundEntry& entry, const char* pattern);

// One flat scan spec: the text of a "*" rule line behind the "*".
void scanFlat(ScanRun& run, char* spec);
// Every tree spec in order (whole rule lines); folders whose full path is named in skipFolders are
// not entered, except the base folders themselves.
void scanTrees(ScanRun& run, StringList& treeSpecs, StringList& skipFolders);
// A run of texts inside a list, such as the patterns behind a spec's base folder.
struct TextSpan {
    char* const* items = nullptr;
    uint32_t count = 0;
};

// The walk below one folder, depth first in pre-order. Nothing is visited without patterns.
void scanTree(ScanRun& run, const char* folder, TextSpan patterns, const StringList& skipFolders);
