// The run sequence of mavrelScan: what it adds to the pipeline of the run, and its exit codes.
#include "scanner/core/run_sequence.h"

#include <cstdlib>
#include <optional>

#include "scanner/core/hand_off.h"
#include "scanner/core/listing_cache.h"
#include "scanner/core/run_pipeline.h"
#include "scanner/core/scan_plan.h"
#include "scanner/core/temporary_leftovers.h"

namespace {

void keepDialogRect(ScanSettings& settings, const DialogRect& rect) {
    settings.ProgressDialogPosX = rect.x;
    settings.ProgressDialogPosY = rect.y;
    settings.ProgressDialogWidth = rect.width;
    settings.ProgressDialogHeight = rect.height;
}

// The whole output stage once more, every entry decided afresh.
PathListWrite writeListAgain(ScanRun& run) {
    destroy(run.pathSet);
    if (!create(run.pathSet, run.heap, uint32_t(run.settings.HashSize))) heapExhausted(run.heap);
    return writePathList(*run.platform, run.heap, run.settings.PathFilePath, run.output, run.pathSet,
                         run.plan.exclusions, run.newPathList);
}

// The scan stage as the progress dialog runs it.
class DialogScan final : public ScanJob {
public:
    DialogScan(ScanContext& scan, const ScanPlan& plan) : scan_(scan), plan_(plan) {}
    ScanControl scan(ProgressSink& progress) override {
        scan_.progress = &progress;
        ScanControl control = runScanPlan(scan_, plan_);
        scan_.progress = nullptr;
        return control;
    }

private:
    ScanContext& scan_;
    const ScanPlan& plan_;
};

class ScannerFrontEnd final : public RunFrontEnd {
public:
    explicit ScannerFrontEnd(const ProgressDisplays& displays) : displays_(displays) {}

    // Only the lock proves that no other run of this folder is writing its temporary files.
    void settingsRead(ScanRun& run, bool lockHeld) override {
        if (lockHeld) removeTemporaryLeftovers(*run.platform, run.programFolder, run.settings.PathFilePath);
    }

    const char* commandLineRules(Platform& platform) override { return platform.commandLineArguments(); }

    ScanControl scan(ScanRun& run, ScanContext& scan) override {
        if (showsDialog(run.settings)) return scanInDialog(run, scan);
        int show = run.settings.ProgressShow;
        scan.progress = (show != 0 && displays_.titleProgress)
                            ? displays_.titleProgress(*run.platform, run.heap, run.settings.ProgressUpdatePer)
                            : nullptr;
        return runScanPlan(scan, run.plan);
    }

    void scanCompleted(ScanRun& run) override {
        writeListingCache(run.listingCache);
        run.handOff = handOffApp(*run.platform);
    }

    void outputBegins(ScanRun& run) override {
        writer_.emplace(*run.platform, run.heap, run.settings.PathFilePath, run.newPathList);
    }

    void entryDecided(uint32_t index, const char* entry, EntryFate fate, uint32_t exclusion) override {
        writer_->entryDecided(index, entry, fate, exclusion);
    }

    int finish(ScanRun& run, RunEnd end) override;
    [[noreturn]] void outOfMemory(ScanRun& run) override;

private:
    ScanControl scanInDialog(ScanRun& run, ScanContext& scan);

    const ProgressDisplays& displays_;
    ProgressMaxLearnt progressMax_ = ProgressMaxLearnt::no;
    // The new path list's writer, made once the output is about to be decided.
    std::optional<PathListWriter> writer_;
};

// The scan in the progress dialog. Only a scan completed there learns ProgressMax: its count is
// then the new value.
ScanControl ScannerFrontEnd::scanInDialog(ScanRun& run, ScanContext& scan) {
    DialogReport report;
    DialogScan job(scan, run.plan);
    if (displays_.scanInProgressDialog) report = displays_.scanInProgressDialog(*run.platform, run.settings, job);
    if (report.outcome == DialogOutcome::completed) {
        keepDialogRect(run.settings, report.rect);
        run.settings.ProgressMax = report.matchCount;
        progressMax_ = ProgressMaxLearnt::yes;
        return ScanControl::goOn;
    }
    if (report.outcome == DialogOutcome::cancelled) {
        keepDialogRect(run.settings, report.rect);
        return ScanControl::stop;
    }
    // A dialog that cannot be shown must not cost the user the scan: without it the path list
    // would be rewritten from the kept old entries alone.
    return runScanPlan(scan, run.plan);
}

int ScannerFrontEnd::finish(ScanRun& run, RunEnd end) {
    Platform& platform = *run.platform;
    switch (end) {
        case RunEnd::refused: return exitUnusableText;
        case RunEnd::noRuleFile:
            platform.showMessageBox(missingRuleFileMessage, nullptr, MessageIcon::none);
            return exitNormal;
        case RunEnd::noRuleText: {
            char text[1024];
            platform.lastErrorText(text, sizeof text);
            platform.showMessageBox(text, "Error", MessageIcon::information);
            return exitNoArguments;
        }
        case RunEnd::ruleFileUnreadable:
            platform.showMessageBox(unreadableRuleFileMessage, "mavrelScan", MessageIcon::error);
            return exitRuleFileUnreadable;
        case RunEnd::cancelled:
            saveSettings(platform, run.settingsPath, run.settings, ProgressMaxLearnt::no);
            // The old listing cache stays; the new one was never written.
            dropListingCache(run.listingCache);
            return exitNormal;
        case RunEnd::oldListUnreadable:
        case RunEnd::decided: break;
    }
    PathListWrite written = writer_ ? writer_->finish() : PathListWrite::notWritten;
    writer_.reset();
    // The new listing cache waits beside the list and takes room there; it must never cost the
    // list. Without it the run goes on as a run without the cache would.
    if (written == PathListWrite::notMade && giveUpNewListingCache(run.listingCache)) written = writeListAgain(run);
    // The new listing cache replaces the old one only after a complete run.
    if (written == PathListWrite::written) {
        commitListingCache(run.listingCache);
    } else {
        dropListingCache(run.listingCache);
    }
    AppRestart restart = restartApp(platform, run.handOff, run.settings.mavrelCommandLine);
    saveSettings(platform, run.settingsPath, run.settings, progressMax_);
    // A list that was not replaced is the graver news; the debug output still tells the other.
    if (written != PathListWrite::written) return exitPathListNotWritten;
    return restart == AppRestart::failed ? exitAppNotRestarted : exitNormal;
}

// The heap ran out. Nothing half-done may stay behind: the new path list is dropped before it
// replaces the old one, and a main application that the hand-off closed is started again.
void ScannerFrontEnd::outOfMemory(ScanRun& run) {
    Platform& platform = *run.platform;
    NewPathListFile& newFile = run.newPathList;
    if (newFile.file) platform.closeFile(newFile.file);
    newFile.file = nullptr;
    if (newFile.path[0]) platform.deleteFile(newFile.path);
    abandonListingCache(run.listingCache);
    restartApp(platform, run.handOff, run.settings.mavrelCommandLine);
    platform.showMessageBox("mavrelScan ran out of memory and stopped.\nThe path list was not changed.",
                            "mavrelScan", MessageIcon::error);
    platform.endProcess(exitOutOfMemory);
    // A platform whose end returns leaves no run to go back to.
    std::abort();
}

}  // namespace

int runToExitCode(ScanRun& run, const ProgressDisplays& displays) {
    ScannerFrontEnd front(displays);
    return runPipeline(run, front);
}
