// The report of the check: what every rule line did in this run, and the merge.
#include <initializer_list>

#include "rule_checker/core/check_report.h"

namespace {

void addCount(LineWriter& out, uint32_t count, const char* one, const char* many) {
    out.number(count);
    out.add(" ");
    out.add(count == 1 ? one : many);
}

// The kinds of a line, as the report names them: "tree scan", or "literal and tree scan".
void addKindNames(LineWriter& out, RuleKinds kinds) {
    const char* names[] = {"", "literal", "flat scan", "tree scan", "skip folder", "exclusion", "of no kind"};
    bool first = true;
    for (RuleKind kind :
         {RuleKind::literal, RuleKind::flat, RuleKind::tree, RuleKind::skip, RuleKind::exclusion, RuleKind::ignored}) {
        if (!kinds.has(kind)) continue;
        if (!first) out.add(" and ");
        out.add(names[unsigned(kind)]);
        first = false;
    }
}

// The warnings of one line, at most one of each kind of fact.
struct LineWarnings {
    const char* texts[4] = {};
    uint32_t count = 0;
    void add(const char* text) { texts[count++] = text; }
};

// What a line's scan or literal did: its entries and folders, and what it did wrong.
void addScanFacts(LineWriter& out, RuleKinds kinds, const LineFacts& facts, LineWarnings& warnings) {
    if (kinds.has(RuleKind::literal) || facts.scanned) {
        out.add(" ");
        addCount(out, facts.written, "entry", "entries");
        if (facts.appended > facts.written) {
            out.add(" (of ");
            out.number(facts.appended);
            out.add(" found)");
        }
    }
    if (!facts.scanned) return;
    out.add(", ");
    addCount(out, facts.foldersListed, "folder walked", "folders walked");
    if (!facts.hasPattern) {
        warnings.add("no pattern, so nothing is scanned");
    } else if (!facts.baseListed) {
        warnings.add("the base folder does not exist or cannot be listed");
    } else if (facts.appended == 0) {
        warnings.add("the scan matched nothing");
    }
}

// What a line's folder, skip or exclusion did.
void addFilterFacts(LineWriter& out, RuleKinds kinds, const LineFacts& facts, LineWarnings& warnings) {
    if (kinds.has(RuleKind::flat) && facts.keptOut > 0) {
        out.add(", kept tree walks out of ");
        addCount(out, facts.keptOut, "folder", "folders");
    }
    if (kinds.has(RuleKind::skip)) {
        out.add(" kept walks out of ");
        addCount(out, facts.keptOut, "folder", "folders");
        if (facts.keptOut == 0) warnings.add("never met on any walk");
    }
    if (kinds.has(RuleKind::exclusion)) {
        out.add(" left ");
        addCount(out, facts.excluded, "entry", "entries");
        out.add(" out");
    }
    if (kinds.has(RuleKind::ignored)) {
        warnings.add("a line of no kind does nothing: a tree line needs \\ or . first, or a drive's : as its second "
                     "character");
    }
}

// One line of the report for rule line i; answers its number of warnings.
uint32_t reportRuleLine(Check& check, LineWriter& out, uint32_t i) {
    const char* line = check.run.ruleLines.items[i];
    RuleKinds kinds = classifyRuleLine(line);
    const LineFacts& facts = check.lines[i];
    addRuleSource(check, out, i);
    out.add("  ");
    addKindNames(out, kinds);
    out.add("  ");
    out.add(line);
    out.add("  ->");
    LineWarnings warnings;
    addScanFacts(out, kinds, facts, warnings);
    addFilterFacts(out, kinds, facts, warnings);
    for (uint32_t w = 0; w < warnings.count; ++w) {
        out.add(w == 0 ? "  WARNING: " : "; ");
        out.add(warnings.texts[w]);
    }
    out.endLine();
    return warnings.count;
}

// Lines of one list that are not lines of the other, byte for byte.
uint32_t linesNotIn(const StringList& lines, const EntryFate* fate, const TextIndex& other) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < lines.count; ++i) {
        if (fate && fate[i] != EntryFate::written) continue;
        if (findText(other, lines.items[i]) == none) ++count;
    }
    return count;
}

void reportMerge(Check& check, LineWriter& out, uint32_t warnings) {
    const MergeRecord& merge = check.merge;
    out.add("Merge:");
    out.endLine();
    out.add("  old list lines read: ");
    out.number(merge.linesRead);
    out.endLine();
    if (check.run.ruleSource == RuleSource::CommandLine) {
        out.add("  rule text on the command line: the old list stays in front, all ");
        out.number(check.writtenFromOldList);
        out.add(" of its lines kept");
        out.endLine();
    } else {
        out.add("  priority stock kept at their lines: ");
        out.number(check.writtenFromOldList);
        out.endLine();
        out.add("  priority stock dropped as gone: ");
        out.number(merge.stockLimit - merge.keptCount);
        out.endLine();
    }
    out.add("  repeats dropped: ");
    out.number(check.repeats);
    out.endLine();
    out.add("  excluded: ");
    out.number(check.excludedCount);
    out.endLine();
    out.add("  left out, names that cannot be written in the code page: ");
    out.number(check.namesLeftOut);
    out.endLine();
    out.add("  the list would hold: ");
    addCount(out, check.writtenCount, "line", "lines");
    out.add(" (");
    out.number(check.writtenCount - check.writtenFromOldList);
    out.add(" from rule lines, ");
    out.number(check.writtenFromOldList);
    out.add(" kept old lines)");
    out.endLine();

    TextIndex current;
    for (uint32_t i = 0; i < check.currentLines.count; ++i) addText(check.heap, current, check.currentLines.items[i], i);
    TextIndex written;
    for (uint32_t i = 0; i < check.run.output.count; ++i) {
        if (check.fate[i] == EntryFate::written) addText(check.heap, written, check.run.output.items[i], i);
    }
    out.add("  against the current list: ");
    out.number(linesNotIn(check.run.output, check.fate, current));
    out.add(" added, ");
    out.number(linesNotIn(check.currentLines, nullptr, written));
    out.add(" removed");
    out.endLine();
    out.add("Warnings: ");
    out.number(warnings);
    out.endLine();
}

}  // namespace

uint32_t writeReport(Check& check, LineWriter& out) {
    uint32_t warnings = 0;
    for (uint32_t i = 0; i < check.run.ruleLines.count; ++i) warnings += reportRuleLine(check, out, i);
    reportMerge(check, out, warnings);
    return warnings;
}
