// The one run that both programs make, mavrelScan and the check of the rules: the start (program
// folder, lock, settings, rules with their line numbers), the scan, the merge and the decision of
// every entry of the output. What a program adds to it, and what it makes of the end, is its
// front end: mavrelScan writes the list and hands off to the main application, the check reports.
// Their answers therefore cannot drift apart.
#pragma once

#include <cstdint>

#include "scanner/core/path_list.h"
#include "scanner/core/platform.h"
#include "scanner/core/progress_sink.h"
#include "scanner/core/scan_context.h"
#include "scanner/core/scan_run.h"

// The box a run without "ScanRule.ini" shows, with no caption: "ScanRule.ini が見つかりませんでした"
// in code page 932, spelt as bytes so that the encoding of a source file cannot change it.
constexpr const char missingRuleFileMessage[] =
    "ScanRule.ini \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";

// Where the run ended, as the pipeline tells the front end.
enum class RunEnd {
    refused,            // the program folder or a setting cannot be used; the user has been told
    noRuleFile,         // there is no "ScanRule.ini"; nothing has been told
    noRuleText,         // the rule text of the command line cannot be had; nothing has been told
    ruleFileUnreadable, // "ScanRule.ini" is there but cannot be read; nothing has been told
    cancelled,          // the user stopped the scan
    oldListUnreadable,  // the old path list is there but cannot be read, so it must not be replaced
    decided,            // every entry of the merged output has been decided
};

// What a program adds to the pipeline, called in this order.
class RunFrontEnd : public OutputDecisions {
public:
    // Asked once the settings are read: the rule text of the command line, "" when the rules are
    // those of "ScanRule.ini", or nullptr when it cannot be had.
    virtual const char* commandLineRules(Platform& platform) = 0;
    // The settings are read and "ScanRule.ini" is there; lockHeld tells whether the run holds the
    // lock of its program folder.
    virtual void settingsRead(ScanRun&, bool /*lockHeld*/) {}
    // The scan stage: runs run.plan over scan, with the display or the observer it gives scan.
    virtual ScanControl scan(ScanRun& run, ScanContext& scan) = 0;
    // The scan ran to its end; the old path list is read next.
    virtual void scanCompleted(ScanRun&) {}
    // What the merge should record of itself, or none.
    virtual MergeRecord* mergeRecord() { return nullptr; }
    // The merged output is about to be decided, entry by entry (entryDecided).
    virtual void outputBegins(ScanRun&) {}
    // The end of the run, while its lock is still held: answers the process exit code.
    virtual int finish(ScanRun& run, RunEnd end) = 0;
    // The heap ran out. Must not return.
    [[noreturn]] virtual void outOfMemory(ScanRun& run) = 0;
};

// Prepares a fresh run over platform.
void initRun(ScanRun& run, Platform& platform);

// The run, from the program folder to the decided output, told to front at every step; answers
// what front.finish answers.
int runPipeline(ScanRun& run, RunFrontEnd& front);
