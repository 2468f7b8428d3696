// The verdicts of the check: whether a path is listed, the line that decides, and why.
#include "rule_checker/core/check_verdicts.h"


void indexForVerdicts(Check& check) {
    const StringList& output = check.run.output;
    create(check.entryKeys, check.heap, output.count + 2);
    check.nextSameKey = static_cast<uint32_t*>(allocateZeroed(check.heap, (size_t(output.count) + 1) * sizeof(uint32_t)));
    // Each key's last entry so far, to link the next one behind it.
    auto* lastOfKey = static_cast<uint32_t*>(allocateZeroed(check.heap, (size_t(output.count) + 1) * sizeof(uint32_t)));
    for (uint32_t i = 0; i < output.count; ++i) {
        check.nextSameKey[i] = none;
        uint32_t count = append(check.entryKeys, check.keyOf(output.items[i]));
        uint32_t first = addText(check.heap, check.entryIndex, check.entryKeys.items[count - 1], i);
        if (first == none) {
            lastOfKey[i] = i;
        } else {
            check.nextSameKey[lastOfKey[first]] = i;
            lastOfKey[first] = i;
        }
    }
    release(check.heap, lastOfKey);
    // The old lines that are not in the output: dropped from the stock, or beyond it.
    const MergeRecord& merge = check.merge;
    auto* kept = static_cast<bool*>(allocateZeroed(check.heap, size_t(check.currentLines.count) + 1));
    for (uint32_t i = 0; merge.oldLineOf && i < output.count; ++i) {
        uint32_t oldLine = merge.oldLineOf[i];
        if (oldLine != notFromOldList && oldLine < check.currentLines.count) kept[oldLine] = true;
    }
    create(check.oldKeys, check.heap, 2);
    for (uint32_t i = 0; i < check.currentLines.count; ++i) {
        if (kept[i]) continue;
        uint32_t count = append(check.oldKeys, check.keyOf(check.currentLines.items[i]));
        addText(check.heap, check.oldIndex, check.oldKeys.items[count - 1], i);
    }
    release(check.heap, kept);
}

namespace {

struct Verdict {
    bool listed = false;
    // The deciding line: a rule line or old line (an origin), or none.
    uint32_t origin = none;
    const char* text = "-";
    const char* reason = "";
    // A second part of the reason: the spelling of the list, when it is worth telling.
    const char* detail = nullptr;
    uint32_t detailOrigin = none;
};

// The nearest folder above the path (key) that the walks listed or kept out, as far as it
// decides: a skip folder anywhere above, or a listing of the path's own folder.
void verdictFromFolders(Check& check, const char* path, char* key, Verdict& verdict) {
    size_t length = std::strlen(key);
    bool parent = true;
    while (length > 0) {
        // Cut at the last separator, stepping through the key as the code page reads it.
        size_t cut = 0;
        for (size_t i = 0; i < length;) {
            if (key[i] == '\\') cut = i;
            i += check.isLead(static_cast<unsigned char>(key[i])) && i + 1 < length ? 2 : 1;
        }
        if (cut == 0 && key[0] != '\\') return;
        // A drive's root keeps its "\".
        size_t folderLength = (cut == 2 && key[1] == ':') ? 3 : cut;
        if (folderLength >= length) return;
        char saved = key[folderLength];
        key[folderLength] = '\0';
        uint32_t folder = findText(check.folderIndex, key);
        key[folderLength] = saved;
        length = cut;
        if (folder != none) {
            uint32_t skippedBy = check.folderSkippedBy.items[folder];
            if (skippedBy != none) {
                verdict.origin = skippedBy;
                verdict.reason = classifyRuleLine(check.run.ruleLines.items[skippedBy]).has(RuleKind::flat)
                                     ? "inside a flat scan's base folder, which tree walks do not enter"
                                     : "inside a skipped folder";
                return;
            }
            uint32_t reachedBy = check.folderReachedBy.items[folder];
            if (parent && reachedBy != none) {
                verdict.origin = reachedBy;
                if (std::strlen(path) > maxTextLength) {
                    verdict.reason = check.tooLongReason;
                } else if (!check.platform.pathExists(path)) {
                    verdict.reason = "reached, but its folder holds no such entry";
                } else {
                    verdict.reason = "reached, but no pattern matches";
                }
                return;
            }
        }
        parent = false;
        if (folderLength == 3 && key[1] == ':') return;
    }
}

// The verdict of an entry of the output whose key the path has: listed, when one of them is
// written, or excluded. Answers false when no entry decides.
bool verdictFromEntries(Check& check, const char* path, uint32_t first, Verdict& verdict) {
    uint32_t written = none;
    uint32_t excluded = none;
    uint32_t sameSpelling = none;
    for (uint32_t i = first; i != none; i = check.nextSameKey[i]) {
        if (written == none && check.fate[i] == EntryFate::written) written = i;
        if (excluded == none && check.fate[i] == EntryFate::excluded) excluded = i;
        if (sameSpelling == none && std::strcmp(check.run.output.items[i], path) == 0) sameSpelling = i;
    }
    if (written != none) {
        verdict.listed = true;
        verdict.origin = check.origin[written];
        verdict.text = originText(check, verdict.origin, written);
        if (verdict.origin & oldListBit) {
            verdict.reason = "kept at its old line";
        } else if (sameSpelling != none && sameSpelling != written) {
            verdict.reason = "a repeat of an earlier line, which the list spells ";
            verdict.detail = check.run.output.items[written];
            verdict.detailOrigin = check.origin[sameSpelling];
        } else {
            verdict.reason = "listed as the list spells it: ";
            verdict.detail = check.run.output.items[written];
        }
        return true;
    }
    if (excluded == none) return false;
    uint32_t pattern = check.exclusionOf[excluded];
    verdict.origin = check.run.plan.origins.exclusions[pattern];
    verdict.text = check.run.ruleLines.items[verdict.origin];
    verdict.reason = "excluded";
    return true;
}

Verdict decidePath(Check& check, const CheckArgument& argument) {
    Verdict verdict;
    if (!argument.exact) {
        verdict.reason = "its name cannot be written in the code page";
        return verdict;
    }
    const char* path = argument.text;
    const char* key = check.keyOf(path);
    uint32_t first = findText(check.entryIndex, key);
    if (first != none && verdictFromEntries(check, path, first, verdict)) return verdict;
    uint32_t oldLine = findText(check.oldIndex, key);
    if (oldLine != none && oldLine < check.merge.stockLimit) {
        verdict.origin = oldLine | oldListBit;
        verdict.text = check.currentLines.items[oldLine];
        verdict.reason = "its old line was not kept: the path no longer exists";
        return verdict;
    }
    size_t keyLength = std::strlen(key);
    char* copy = static_cast<char*>(allocateZeroed(check.heap, keyLength + 1));
    std::memcpy(copy, key, keyLength);
    verdictFromFolders(check, path, copy, verdict);
    release(check.heap, copy);
    if (verdict.origin != none) {
        verdict.text = check.run.ruleLines.items[verdict.origin];
        return verdict;
    }
    // An old line beyond the stock that no scan comes near is not kept because of where it is.
    if (oldLine != none) {
        verdict.origin = oldLine | oldListBit;
        verdict.text = check.currentLines.items[oldLine];
        verdict.reason = "its old line lies beyond the priority stock";
        return verdict;
    }
    verdict.reason = std::strlen(path) > maxTextLength ? check.tooLongReason : "no rule reaches it";
    return verdict;
}

}  // namespace

bool writeVerdict(Check& check, LineWriter& out, const CheckArgument& argument) {
    Verdict verdict = decidePath(check, argument);
    out.add(verdict.listed ? "listed\t" : "not-listed\t");
    if (verdict.origin == none) {
        out.add("-");
    } else {
        addSource(check, out, verdict.origin);
    }
    out.add("\t");
    out.add(verdict.text);
    out.add("\t");
    out.add(verdict.reason);
    if (verdict.detail) {
        out.add(verdict.detail);
        if (verdict.detailOrigin != none) {
            out.add("; this spelling came from ");
            addSource(check, out, verdict.detailOrigin);
        }
    }
    out.add("\t");
    out.add(argument.text);
    out.endLine();
    return verdict.listed;
}
