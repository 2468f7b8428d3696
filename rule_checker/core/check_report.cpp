// The report of the check: what every rule line did in this run, and the merge.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "rule_checker/core/check_report.h"

namespace {

// One takes the singular and every other count, zero too, the plural: "1 entry", "0 entries".
void addCount(LineWriter& out, uint32_t count, const char* one, const char* many) {
    out.number(count);
    out.add(" ");
    out.add(count == 1 ? one : many);
}

// The kinds of a line, as the report names them: "tree scan", or "literal and tree scan".
void addKindNames(LineWriter& out, RuleKinds kinds) {
    // The table is indexed by the numeric value of RuleKind, so its order must follow that enum.
    // The order of printing comes from the loop's own list.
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

// The warnings of one line, at most one of each kind of fact: each its words, with up to two
// texts of the rules or the tree among them.
struct LineWarnings {
    // Holds pointers and copies no text, so whatever is passed to add must stay alive until
    // reportRuleLine has printed the warnings.
    struct Warning {
        const char* before = "";
        const char* text = nullptr;
        const char* after = "";
        const char* second = nullptr;
    };
    // One line can collect at most seven: four from addScanFacts and three from addFilterFacts.
    // add does not check the bound, so a further kind of warning has to be counted against this
    // size.
    Warning warnings[8];
    uint32_t count = 0;
    void add(const char* before, const char* text = nullptr, const char* after = "", const char* second = nullptr) {
        warnings[count++] = Warning{before, text, after, second};
    }
};

// An empty text answers false before its last byte is looked at, since it has none.
bool endsWithAny(const char* text, const char* last) {
    size_t length = std::strlen(text);
    return length > 0 && std::strchr(last, text[length - 1]) != nullptr;
}

// The entries of the list that the list holds under another spelling too, the same entry by a
// full path and a relative one, or with "/" for "\": told to the line that listed the later one.
void findRespellings(Check& check) {
    // The index maps each key to the first written entry that has it. With one entry spelt three
    // ways at 3, 7 and 9, the entries 7 and 9 are each paired with 3.
    const StringList& output = check.run.output;
    StringList keys;
    create(keys, check.heap, 2);
    TextIndex firstOfKey;
    for (uint32_t i = 0; i < output.count; ++i) {
        // Repeats and excluded entries are not in the final list, so they can't be a second
        // spelling in it.
        if (check.fate[i] != EntryFate::written) continue;
        uint32_t count = append(keys, check.keyOf(output.items[i]));
        uint32_t first = addText(check.heap, firstOfKey, keys.items[count - 1], i);
        if (first == notIndexed) continue;
        uint32_t entry = i;
        uint32_t other = first;
        // Only a rule line can carry a warning. When the later entry is a kept old line, the
        // earlier one is charged instead; when both are old lines, the pair is passed over. Past
        // these two tests the origin has no oldListBit and is a plain index into check.lines.
        if (check.origin[entry] & oldListBit) std::swap(entry, other);
        if (check.origin[entry] & oldListBit) continue;
        LineFacts& facts = check.lines[check.origin[entry]];
        // Every respelling is counted, but the first pair alone is remembered, as the example the
        // warning shows.
        if (facts.respelt++ == 0) {
            facts.respeltEntry = entry;
            facts.respeltOther = other;
        }
    }
}

// The line ends of the rule text, told once when some are bare LF; answers its warnings.
uint32_t reportLineEnds(Check& check, LineWriter& out) {
    const RuleLineEnds& lineEnds = check.run.ruleLineEnds;
    // Without a bare LF no line is printed at all and nothing is added to the warnings.
    if (lineEnds.bareLineFeeds == 0) return 0;
    out.add(check.run.ruleSource == RuleSource::CommandLine ? "command-line:" : "ScanRule.ini:");
    out.number(lineEnds.firstBareLineFeed);
    out.add("  line ends  -> ");
    // The verb belongs to the counted words, to give "1 line ends in a bare LF" but "2 lines end
    // in a bare LF".
    addCount(out, lineEnds.bareLineFeeds, "line ends", "lines end");
    out.add(" in a bare LF, the first this one  WARNING: mavrelScan ends a line at a bare LF as at CR LF, so the "
            "lines are the ones below; a program that wants CR LF may read them as one line");
    out.endLine();
    // One warning for the whole text, however many bare line feeds it has.
    return 1;
}

// What a line's scan or literal did: its entries and folders, and what it did wrong.
void addScanFacts(Check& check, LineWriter& out, RuleKinds kinds, const LineFacts& facts, LineWarnings& warnings) {
    if (kinds.has(RuleKind::literal) || facts.scanned) {
        out.add(" ");
        addCount(out, facts.written, "entry", "entries");
        // Found entries that did not end up written show as a difference: 5 appended and 3 written
        // give " 3 entries (of 5 found)".
        if (facts.appended > facts.written) {
            out.add(" (of ");
            out.number(facts.appended);
            out.add(" found)");
        }
    }
    if (facts.respelt > 0) {
        const StringList& output = check.run.output;
        // The plural wording gives no number, because the warning's words are fixed texts; the
        // first pair stands for the rest.
        warnings.add(facts.respelt == 1 ? "1 entry it lists is in the list under another spelling too: "
                                        : "entries it lists are in the list under another spelling too, the first: ",
                     output.items[facts.respeltEntry], " and ", output.items[facts.respeltOther]);
    }
    // What follows is about walks, so a literal that is not also a scan is done here.
    if (!facts.scanned) return;
    out.add(", ");
    addCount(out, facts.foldersListed, "folder walked", "folders walked");
    // One warning at most comes from this chain, the most basic cause first. Otherwise a scan
    // without a pattern or a listable base folder would also be told that it matched nothing.
    if (!facts.hasPattern) {
        warnings.add("no pattern, so nothing is scanned");
    } else if (!facts.baseListed && facts.base) {
        warnings.add("the base folder ", facts.base,
                     check.platform.pathExists(facts.base) ? " cannot be listed" : " does not exist");
    } else if (!facts.baseListed) {
        warnings.add("the base folder does not exist or cannot be listed");
    } else if (facts.appended == 0) {
        // This tests what was found, not what was written: a scan whose finds were all repeats or
        // excluded gets no such warning.
        warnings.add("the scan matched nothing");
    }
    if (facts.foldersUnlisted > 0) {
        // The count goes into a text of its own, which lives as long as the check.
        char* words = static_cast<char*>(allocateZeroed(check.heap, 96));
        // With a ten-digit count the longest wording takes 84 characters and the closing zero,
        // which fits in 96. A longer wording needs a larger buffer in both places.
        std::snprintf(words, 96, "%u %s could not be listed, so nothing below %s is listed; the first: ",
                      unsigned(facts.foldersUnlisted), facts.foldersUnlisted == 1 ? "folder" : "folders",
                      facts.foldersUnlisted == 1 ? "it" : "them");
        warnings.add(words, facts.firstUnlisted);
    }
    // Told even when the scan found entries, since another pattern of the same line may have
    // matched.
    if (facts.patternTrap) {
        warnings.add("the pattern ", facts.patternTrap,
                     " ends in a blank or a dot (before a ; too), which no file name does: a blank before ; belongs "
                     "to the pattern before it");
    }
}

// What a line's folder, skip or exclusion did.
void addFilterFacts(Check& check, LineWriter& out, uint32_t i, RuleKinds kinds, const LineFacts& facts,
                    LineWarnings& warnings) {
    const char* line = check.run.ruleLines.items[i];
    // A flat scan that kept no walk out is normal and goes unmentioned, while a skip line that did
    // so has had no effect and is warned about below.
    if (kinds.has(RuleKind::flat) && facts.keptOut > 0) {
        out.add(", kept tree walks out of ");
        addCount(out, facts.keptOut, "folder", "folders");
    }
    if (kinds.has(RuleKind::skip)) {
        out.add(" kept walks out of ");
        addCount(out, facts.keptOut, "folder", "folders");
        if (facts.keptOut == 0) {
            // The search starts behind the line's first byte. A line with nothing behind it is an
            // empty text there, so it falls through to the plain warning.
            if (endsWithAny(line + 1, "\\")) {
                warnings.add("never met on any walk: it ends in \\, and a folder's path never does");
            } else if (endsWithAny(line + 1, " \t")) {
                warnings.add("never met on any walk: it ends in a blank or a tab, and a folder's path never does");
            } else {
                warnings.add("never met on any walk");
            }
        }
    }
    if (kinds.has(RuleKind::exclusion)) {
        out.add(" left ");
        addCount(out, facts.excluded, "entry", "entries");
        out.add(" out");
        if (facts.excluded == 0) warnings.add("it leaves nothing out");
    }
    if (kinds.has(RuleKind::ignored)) {
        // noKindCause may answer null when it knows no particular cause; the general explanation
        // then stands in.
        const char* cause = noKindCause(check, i);
        warnings.add(cause ? cause
                           : "a line of no kind does nothing: a tree line needs \\ or . first, or a drive's : as its "
                             "second character");
    }
}

// One line of the report for rule line i; answers its number of warnings.
uint32_t reportRuleLine(Check& check, LineWriter& out, uint32_t i) {
    const char* line = check.run.ruleLines.items[i];
    RuleKinds kinds = classifyRuleLine(line);
    const LineFacts& facts = check.lines[i];
    // Facts go straight to out while warnings are collected, so that all the facts of a line come
    // before its first warning, even for a line of several kinds.
    addRuleSource(check, out, i);
    out.add("  ");
    addKindNames(out, kinds);
    out.add("  ");
    out.add(line);
    out.add("  ->");
    LineWarnings warnings;
    addScanFacts(check, out, kinds, facts, warnings);
    addFilterFacts(check, out, i, kinds, facts, warnings);
    for (uint32_t w = 0; w < warnings.count; ++w) {
        const LineWarnings::Warning& said = warnings.warnings[w];
        // The word is printed once, and further warnings of the line follow behind semicolons.
        out.add(w == 0 ? "  WARNING: " : "; ");
        out.add(said.before);
        if (said.text) out.add(said.text);
        out.add(said.after);
        if (said.second) out.add(said.second);
    }
    out.endLine();
    // Counts warnings, not lines: a line with three adds three to the total.
    return warnings.count;
}

// Lines of one list that are not lines of the other, byte for byte.
uint32_t linesNotIn(const StringList& lines, const EntryFate* fate, const TextIndex& other) {
    // Each line counts for itself, so a text that stands twice in lines and is missing from other
    // counts twice. A null fate means that every line takes part.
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
    // The whole current list, as its file holds it; the merge reads only as far as the stock.
    out.add("  old list: ");
    addCount(out, check.currentLines.count, "line", "lines");
    // With 10 old lines, a limit of 3 prints "the first 3 are the priority stock" and a limit of
    // 10 prints "all of them".
    if (check.run.ruleSource == RuleSource::RuleFile && check.currentLines.count > 0) {
        if (merge.stockLimit == 0) {
            out.add(", none of them the priority stock (PriorityStockCount 0)");
        } else if (merge.stockLimit >= check.currentLines.count) {
            out.add(check.currentLines.count == 1 ? ", the priority stock" : ", all of them the priority stock");
        } else {
            out.add(", the first ");
            out.number(merge.stockLimit);
            out.add(merge.stockLimit == 1 ? " is the priority stock" : " are the priority stock");
        }
    }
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
        // Both are unsigned, so this relies on keptCount never exceeding stockLimit.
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
    // The two parts add up to the line count: 12 written with 5 from the old list print as 7 from
    // rule lines and 5 kept old lines.
    out.number(check.writtenCount - check.writtenFromOldList);
    out.add(" from rule lines, ");
    out.number(check.writtenFromOldList);
    out.add(" kept old lines)");
    out.endLine();

    // Both indexes hold the texts themselves, not their keys. A line that only changes its
    // spelling therefore counts as one added and one removed, while a mere change of order counts
    // as neither.
    TextIndex current;
    for (uint32_t i = 0; i < check.currentLines.count; ++i) addText(check.heap, current, check.currentLines.items[i], i);
    TextIndex written;
    for (uint32_t i = 0; i < check.run.output.count; ++i) {
        if (check.fate[i] == EntryFate::written) addText(check.heap, written, check.run.output.items[i], i);
    }
    out.add("  against the current list: ");
    // The two calls look in opposite directions: written entries missing from the current list are
    // added, current lines missing from the written entries are removed.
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

uint32_t writeReport(Check& check, LineWriter& out, uint32_t earlierWarnings) {
    // Must run before any rule line is reported, because it fills the respelling facts that
    // addScanFacts reads. It adds to those counts, so a second run over the same check would
    // double them.
    findRespellings(check);
    // The line-end warning is printed ahead of the rule lines, as its text speaks of "the ones
    // below".
    uint32_t warnings = earlierWarnings + reportLineEnds(check, out);
    for (uint32_t i = 0; i < check.run.ruleLines.count; ++i) warnings += reportRuleLine(check, out, i);
    // Comes last, since it prints the finished total of warnings and adds none of its own.
    reportMerge(check, out, warnings);
    return warnings;
}
