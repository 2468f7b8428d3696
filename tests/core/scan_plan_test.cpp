// Tests of the scan plan: what each kind of rule line becomes, and the order of the output.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "scanner/core/scan_plan.h"
#include "scanner/core/scanners.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// Turns rule lines into a scan plan and runs it on the in-memory platform, to fix how lines are
// sorted and in what order results come out. A test lays out folders, passes rules to lines(), and
// then either calls scan() for the finished output or builds a plan of its own and reads its lists
// through this helper. The folders must exist before the plan is built, because a flat base
// becomes a skip folder only if it is found on the platform.
Lines entries(const StringList& list) {
    Lines lines;
    for (uint32_t i = 0; i < list.count; ++i) lines.push_back(list.items[i]);
    return lines;
}

class ScanPlanTest : public ::testing::Test, public RunOnMemory {
protected:
    // initRun comes first, since the lists created after it take their memory from the run's heap.
    // No run sequence is at work here, so the current folder is set by hand; relative rules start
    // from it.
    void SetUp() override {
        initRun(*run, platform);
        create(run->output, run->heap, 2);
        create(run->ruleLines, run->heap, 2);
        platform.setCurrentFolder("C:\\app");
    }

    void lines(std::initializer_list<std::string> ruleLines) {
        for (const std::string& line : ruleLines) append(run->ruleLines, line.c_str());
    }

    // Builds the plan and runs it in one go. The results are added to run->output, which is not
    // emptied first, so a test calls this once.
    Lines scan() {
        buildScanPlan(platform, run->heap, run->ruleLines, run->plan);
        ScanContext context{platform, run->heap, run->output};
        context.progress = progress;
        runScanPlan(context, run->plan);
        return entries(run->output);
    }

    // Stays null unless a test sets it, and the scan then reports to nobody. The sink belongs to
    // the test and must live until scan() returns.
    ProgressSink* progress = nullptr;
};

// A colon as second character makes a tree spec whatever stands before it, so "+:x" is both the
// literal ":x" and a tree spec. A lone "+" or "-" gives an empty entry, and "name.txt" goes
// nowhere. The skip folder ":y" comes from the flat line "*:y" and stands behind those of the "-"
// lines, although its line came earlier.
TEST_F(ScanPlanTest, LinesAreSortedByTheirFirstCharactersAndMayBeOfTwoKinds) {
    platform.addFolder("C:\\app\\:y");
    lines({"+:x", "*:y", "-:z", "!:w", "\\a", ".b", "C:c", "name.txt", "x:y", "+", "-"});
    ScanPlan plan;
    buildScanPlan(platform, run->heap, run->ruleLines, plan);
    EXPECT_THAT(entries(plan.skipFolders), ElementsAre(":z", "", ":y"));
    EXPECT_THAT(entries(plan.flatSpecs), ElementsAre(":y"));
    EXPECT_THAT(entries(plan.literalEntries), ElementsAre(":x", ""));
    EXPECT_THAT(entries(plan.treeSpecs), ElementsAre("+:x", "*:y", "-:z", "!:w", "\\a", ".b", "C:c", "x:y"));
}

// A literal is copied without a look at the disk, so a path that does not exist is listed too.
TEST_F(ScanPlanTest, OutputIsLiteralsThenFlatResultsThenTreeResultsWhateverTheLineOrder) {
    platform.addFile("C:\\tree\\t.txt");
    platform.addFile("C:\\flat\\f.txt");
    lines({"C:\\tree,*.txt", "*C:\\flat,*.txt", "+C:\\does\\not\\exist", "+literal two"});
    EXPECT_THAT(scan(), ElementsAre("C:\\does\\not\\exist", "literal two", "C:\\flat\\f.txt", "C:\\tree\\t.txt"));
}

// Duplicates are not removed: each file comes once from its flat spec and once from its tree spec.
TEST_F(ScanPlanTest, SpecsRunInRuleOrderWithinTheirKind) {
    platform.addFile("C:\\one\\1.txt");
    platform.addFile("C:\\two\\2.txt");
    lines({"C:\\two,*", "*C:\\two,*", "C:\\one,*", "*C:\\one,*"});
    EXPECT_THAT(scan(), ElementsAre("C:\\two\\2.txt", "C:\\one\\1.txt", "C:\\two\\2.txt", "C:\\one\\1.txt"));
}

// The flat line makes its base a skip folder, which keeps the files in it from being listed twice.
// The comparison ignores letter case, while each output path keeps the spelling of its own rule.
TEST_F(ScanPlanTest, AnExistingFlatBaseIsNotWalkedAgainFromAbove) {
    platform.addFile("C:\\root\\flat\\inner.txt");
    platform.addFile("C:\\root\\other\\seen.txt");
    lines({"*C:\\ROOT\\FLAT,*.txt", "C:\\root,*.txt", "C:\\root\\flat,*.txt"});
    EXPECT_THAT(scan(), ElementsAre("C:\\ROOT\\FLAT\\inner.txt",  // the flat spec
                                    "C:\\root\\other\\seen.txt",  // the walk from above skips flat
                                    "C:\\root\\flat\\inner.txt"));  // a walk from the folder itself
}

// The last three lines have nothing before the first comma, so their base is empty, and an empty
// base names no folder.
TEST_F(ScanPlanTest, AMissingFlatBaseOrAnEmptyOneAddsNoSkipFolder) {
    lines({"*C:\\missing,*", "*", "*,,,", "*,*"});
    ScanPlan plan;
    buildScanPlan(platform, run->heap, run->ruleLines, plan);
    EXPECT_THAT(entries(plan.skipFolders), IsEmpty());
    EXPECT_THAT(scan(), IsEmpty());
}

TEST_F(ScanPlanTest, AFlatBaseIsTakenUpToTheFirstCommaUntrimmed) {
    platform.addFolder("C:\\base");
    lines({"*C:\\base,*.txt", "* C:\\base,*.txt", "*C:\\base\\,*"});
    ScanPlan plan;
    buildScanPlan(platform, run->heap, run->ruleLines, plan);
    // " C:\base" names no folder; "C:\base\" does, and is kept as written.
    EXPECT_THAT(entries(plan.skipFolders), ElementsAre("C:\\base", "C:\\base\\"));
}

TEST_F(ScanPlanTest, AFlatBaseTooLongForAPathDerivesNoSkipFolderButLongPatternsDoNotMatter) {
    // 3 + 517 = 520 characters, one more than a path may have. The second line is longer still,
    // but only its base counts.
    std::string longBase = "C:\\" + std::string(517, 'b');
    platform.addFolder("C:\\base");
    lines({"*" + longBase + ",*", "*C:\\base," + std::string(600, '?')});
    ScanPlan plan;
    buildScanPlan(platform, run->heap, run->ruleLines, plan);
    EXPECT_THAT(entries(plan.skipFolders), ElementsAre("C:\\base"));
}

// Only the first two characters count: the colon of "ab:c" comes one place too late, and a leading
// blank hides the plus sign.
TEST_F(ScanPlanTest, LinesOfNoKnownKindAreIgnored) {
    platform.addFile("C:\\app\\name.txt");
    lines({"name.txt", "ab:c", "\"+quoted\"", " +blank first", "!*.txt"});
    EXPECT_THAT(scan(), IsEmpty());
    EXPECT_THAT(platform.boxes, IsEmpty());
}

TEST_F(ScanPlanTest, DotDotLinesAreTreeSpecsFromTheProgramFolder) {
    platform.addFile("C:\\sibling\\s.txt");
    lines({"..\\sibling,*.txt"});
    EXPECT_THAT(scan(), ElementsAre("..\\sibling\\s.txt"));
}

// Letter case is ignored, but a trailing blank or backslash makes the text differ from the path
// the walk has built, so b and c are still entered.
TEST_F(ScanPlanTest, SkipLinesStopDescentsOnlyWhenTheyEqualTheWalksPath) {
    platform.addFile("C:\\t\\a\\in-a.txt");
    platform.addFile("C:\\t\\b\\in-b.txt");
    platform.addFile("C:\\t\\c\\in-c.txt");
    lines({"-C:\\T\\A", "-C:\\t\\b ", "-C:\\t\\c\\", "C:\\t,*.txt"});
    EXPECT_THAT(scan(), ElementsAre("C:\\t\\b\\in-b.txt", "C:\\t\\c\\in-c.txt"));
}

// Skip folders only stop a tree walk from going down; a flat scan never consults them.
TEST_F(ScanPlanTest, AFlatSpecOnASkipFolderIsScannedAsUsual) {
    platform.addFile("C:\\s\\f.txt");
    lines({"-C:\\s", "*C:\\s,*.txt"});
    EXPECT_THAT(scan(), ElementsAre("C:\\s\\f.txt"));
}

// Two entries come out but only one tick is counted, because the literal is copied into the output
// without a report.
TEST_F(ScanPlanTest, LiteralsAreNotTicked) {
    struct CountingSink final : ProgressSink {
        void tick(const char*) override { ++ticks; }
        ScanControl pump() override { return ScanControl::goOn; }
        void scanEnded() override { ++ends; }
        int ticks = 0;
        int ends = 0;
    } sink;
    platform.addFile("C:\\f\\a.txt");
    progress = &sink;
    lines({"+lit", "*C:\\f,*"});
    EXPECT_THAT(scan(), ElementsAre("lit", "C:\\f\\a.txt"));
    EXPECT_EQ(sink.ticks, 1);
    // The end of the scan is told once, after the last tick.
    EXPECT_EQ(sink.ends, 1);
}

}  // namespace
