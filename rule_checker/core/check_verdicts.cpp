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
    // Another line of the list that is the same entry under another spelling, and its source.
    const char* alsoAs = nullptr;
    uint32_t alsoOrigin = none;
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
            uint32_t unlistedBy = check.folderUnlistedBy.items[folder];
            if (unlistedBy != none && !(parent && reachedBy != none)) {
                // A base folder that does not exist, or a folder a walk could not list.
                const char* unlisted = check.unlistedFolders.items[check.folderUnlistedText.items[folder]];
                verdict.origin = unlistedBy;
                verdict.reason = check.platform.pathExists(unlisted) ? "inside a folder this scan could not list: "
                                                                     : "inside a folder that does not exist: ";
                verdict.detail = unlisted;
                return;
            }
            if (parent && reachedBy != none) {
                verdict.origin = reachedBy;
                if (std::strlen(path) > maxTextLength) {
                    verdict.reason = check.tooLongReason;
                } else if (!check.platform.pathExists(path)) {
                    verdict.reason = "reached, but its folder holds no such entry";
                } else if (const char* trap = check.lines[reachedBy].patternTrap) {
                    // A pattern that ends in a blank or a dot is the likely cause.
                    verdict.reason = "reached, but no pattern matches; this one ends in a blank or a dot, as no "
                                     "name does: ";
                    verdict.detail = trap;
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
    uint32_t otherWritten = none;
    uint32_t excluded = none;
    uint32_t sameSpelling = none;
    for (uint32_t i = first; i != none; i = check.nextSameKey[i]) {
        if (check.fate[i] == EntryFate::written) {
            if (written == none) {
                written = i;
            } else if (otherWritten == none) {
                otherWritten = i;
            }
        }
        if (excluded == none && check.fate[i] == EntryFate::excluded) excluded = i;
        if (sameSpelling == none && std::strcmp(check.run.output.items[i], path) == 0) sameSpelling = i;
    }
    // The entry under two spellings: the line of the very spelling asked is the answer, and the
    // other line is told beside it.
    if (sameSpelling != none && check.fate[sameSpelling] == EntryFate::written && sameSpelling != written) {
        otherWritten = written;
        written = sameSpelling;
    }
    if (otherWritten != none) {
        verdict.alsoAs = check.run.output.items[otherWritten];
        verdict.alsoOrigin = check.origin[otherWritten];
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

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The path with each of its components that holds a "~", as a short (8.3) name does, spelt as a
// listing of its folder spells that entry: by the search for the path up to it, which finds the
// entry by either of its names and gives the long name where the code page holds it, the short
// name the scan lists it by otherwise. Other components, and a component no search finds, stay
// as they are. Answers path itself when nothing was spelt anew, or a text on the heap.
const char* listedSpelling(Check& check, const char* path) {
    size_t length = std::strlen(path);
    if (!std::memchr(path, '~', length) || length > maxTextLength) return path;
    char* out = static_cast<char*>(allocateZeroed(check.heap, textBufferSize));
    size_t outLength = 0;
    bool changed = false;
    for (size_t i = 0; i < length;) {
        size_t start = i;
        bool shortName = false;
        bool wildcard = false;
        while (i < length && !isSeparator(path[i])) {
            shortName |= path[i] == '~';
            wildcard |= path[i] == '*' || path[i] == '?';
            i += check.isLead(static_cast<unsigned char>(path[i])) && i + 1 < length ? 2 : 1;
        }
        size_t componentAt = outLength;
        std::memcpy(out + outLength, path + start, i - start);
        outLength += i - start;
        out[outLength] = '\0';
        // A drive's "C:" is no entry of a folder.
        bool drive = i - start == 2 && start == 0 && path[1] == ':';
        if (shortName && !wildcard && !drive) {
            FoundEntry entry;
            if (SearchToken search = check.platform.findFirst(out, entry)) {
                size_t nameLength = std::strlen(entry.name);
                if (componentAt + nameLength + (length - i) <= maxTextLength) {
                    std::memcpy(out + componentAt, entry.name, nameLength);
                    outLength = componentAt + nameLength;
                    out[outLength] = '\0';
                    changed = true;
                }
                check.platform.findClose(search);
            }
        }
        if (i < length) out[outLength++] = path[i++];
    }
    out[outLength] = '\0';
    if (changed) return out;
    release(check.heap, out);
    return path;
}

// A rule line of no kind, for a cause its first bytes tell, that would reach the path if it were
// read as it was meant: a literal of the path, or a scan whose base folder holds it. none when
// there is no such line.
uint32_t meantLineReaching(Check& check, const char* path) {
    const char* pathKey = check.keyOf(path);
    size_t pathLength = std::strlen(pathKey);
    char* asked = static_cast<char*>(allocateZeroed(check.heap, pathLength + 1));
    std::memcpy(asked, pathKey, pathLength);
    uint32_t found = none;
    const StringList& ruleLines = check.run.ruleLines;
    for (uint32_t i = 0; i < ruleLines.count && found == none; ++i) {
        size_t skip = 0;
        if (!classifyRuleLine(ruleLines.items[i]).has(RuleKind::ignored) || !noKindCause(check, i, &skip)) continue;
        const char* line = ruleLines.items[i];
        const char* meant = line + skip;
        size_t length = std::strlen(meant);
        // Quotes around it go as a whole.
        if (line[0] == '"' && length > 0 && meant[length - 1] == '"') --length;
        char* text = static_cast<char*>(allocateZeroed(check.heap, length + 1));
        std::memcpy(text, meant, length);
        RuleKinds kinds = classifyRuleLine(text);
        if (kinds.has(RuleKind::literal)) {
            if (std::strcmp(check.keyOf(text + 1), asked) == 0) found = i;
        } else if (kinds.has(RuleKind::flat) || kinds.has(RuleKind::tree)) {
            char* base = text + (kinds.has(RuleKind::flat) ? 1 : 0);
            if (char* comma = std::strchr(base, ',')) *comma = '\0';
            while (*base == ' ' || *base == '\t') ++base;
            size_t baseLength = std::strlen(base);
            while (baseLength > 0 && (base[baseLength - 1] == ' ' || base[baseLength - 1] == '\t')) --baseLength;
            const char* baseKey = check.keyOf(base, baseLength);
            size_t keyLength = std::strlen(baseKey);
            bool root = keyLength > 0 && baseKey[keyLength - 1] == '\\';
            if (keyLength < pathLength && std::strncmp(asked, baseKey, keyLength) == 0 &&
                (root || asked[keyLength] == '\\')) {
                // A flat scan lists its folder's own entries only.
                if (!kinds.has(RuleKind::flat) || !std::strchr(asked + keyLength + (root ? 0 : 1), '\\')) found = i;
            }
        }
        release(check.heap, text);
    }
    release(check.heap, asked);
    return found;
}

// The verdict on a path as the listings spell it.
Verdict decideSpelling(Check& check, const char* path) {
    Verdict verdict;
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
    if (std::strlen(path) > maxTextLength) {
        verdict.reason = check.tooLongReason;
        return verdict;
    }
    uint32_t meant = meantLineReaching(check, path);
    if (meant != none) {
        verdict.origin = meant;
        verdict.text = check.run.ruleLines.items[meant];
        verdict.reason = "this line would reach it, but it is of no kind: ";
        verdict.detail = noKindCause(check, meant);
        return verdict;
    }
    verdict.reason = "no rule reaches it";
    return verdict;
}

Verdict decidePath(Check& check, const CheckArgument& argument) {
    // A name the code page cannot hold is answered by the short name its listing gives it.
    const char* asked = argument.exact ? argument.text : argument.shortSpelling;
    if (!asked) {
        Verdict verdict;
        verdict.reason = "its name cannot be written in the code page";
        return verdict;
    }
    const char* path = listedSpelling(check, asked);
    Verdict verdict = decideSpelling(check, path);
    if (path != asked) release(check.heap, const_cast<char*>(path));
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
    if (verdict.alsoAs) {
        out.add("; the list holds the same entry as ");
        out.add(verdict.alsoAs);
        out.add(" too, from ");
        addSource(check, out, verdict.alsoOrigin);
    }
    out.add("\t");
    out.add(argument.text);
    out.endLine();
    return verdict.listed;
}
