// Exact conversions between the ANSI code page and UTF-16, and the directory search built on them.
//
// The ANSI search functions convert names with best fit: under code page 932 "café" comes back
// as "cafe", Korean as "???" and "¥" as the separator "\". Such a name, given back to the file
// system, opens another entry or none, matches as a wildcard or adds path components. So the
// search runs on the wide functions and hands over only names that convert exactly.
#include "scanner/platform/exact_names_win32.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "common/text_limits.h"
#include "common/windows_header.h"
#include "scanner/core/fnv1a.h"
#include "scanner/platform/nt_paths_win32.h"

namespace {

// A UTF-8 ANSI code page (Windows' "use Unicode UTF-8" option) refuses the best-fit and
// default-character arguments; there the round trip alone tells.
bool ansiIsUtf8() {
    static const bool utf8 = GetACP() == CP_UTF8;
    return utf8;
}

uint32_t wideLength(const wchar_t* text) {
    uint32_t length = 0;
    while (text[length]) ++length;
    return length;
}

// Whether ansi converts back into exactly wide, of wideUnits units without its zero.
bool convertsBack(const char* ansi, const wchar_t* wide, uint32_t wideUnits) {
    wchar_t small[2 * MAX_PATH];
    wchar_t* back = small;
    const uint32_t room = wideUnits + 1;
    if (room > sizeof small / sizeof small[0]) {
        back = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, room * sizeof(wchar_t)));
        if (!back) return false;
    }
    int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, back, int(room));
    bool same = units == int(room) && std::memcmp(back, wide, room * sizeof(wchar_t)) == 0;
    if (back != small) HeapFree(GetProcessHeap(), 0, back);
    return same;
}

}  // namespace

int exactAnsi(const wchar_t* wide, char* out, uint32_t outSize) {
    // Every ANSI code page maps the characters below 0x80 to the same bytes and back, and nearly
    // every name is made of those alone: they need no conversion call.
    uint32_t i = 0;
    for (; wide[i] && wide[i] < 0x80; ++i) {
        if (i + 1 >= outSize) {
            out[0] = '\0';
            return 0;
        }
        out[i] = char(wide[i]);
    }
    if (!wide[i]) {
        out[i] = '\0';
        return 1;
    }
    BOOL usedDefault = FALSE;
    const bool utf8 = ansiIsUtf8();
    int length = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide, -1, out,
                                     int(outSize), nullptr, utf8 ? nullptr : &usedDefault);
    // Without best fit a missing character becomes the default character "?"; converting back
    // also catches any byte that reads as another character, such as a "\" that was no "\".
    if (length == 0 || usedDefault || !convertsBack(out, wide, i + wideLength(wide + i))) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

char* ansiCopyOf(const wchar_t* wide, bool& exact) {
    exact = false;
    // Every UTF-16 unit takes at most three bytes in any ANSI code page, UTF-8 included.
    const uint32_t size = wideLength(wide) * 3 + 1;
    auto* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (!text) return nullptr;
    exact = exactAnsi(wide, text, size) != 0;
    if (!exact) WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, text, int(size), "?", nullptr);
    return text;
}

namespace {

// How often each short name occurs among the long and short names of one folder's entries,
// letter case aside: an open-addressing table of upper-cased names, so that a folder of n entries costs
// about n insertions and one look-up per short name, never n for each. It is not the core's text
// index: its keys are the system's UTF-16 names, upper-cased by the system before any code page
// is involved, and it lives for one folder's search and is freed with it, where the text index
// holds code-page bytes in the run's heap until the process ends.
class NameCounts {
public:
    ~NameCounts() {
        if (slots_) HeapFree(GetProcessHeap(), 0, slots_);
        if (text_) HeapFree(GetProcessHeap(), 0, text_);
    }

    // Counts the short names of the entries of the folder that folderPattern searches, and their
    // long names as far as they are short enough to equal a short name.
    bool collect(const wchar_t* folderPattern) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileExW(folderPattern, FindExInfoStandard, &data, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) return false;
        bool ok = true;
        do {
            // Only names no longer than a short name can be one: the others need no room.
            wchar_t longName[shortNameSize], shortName[shortNameSize];
            bool longFits = upper(data.cFileName, longName, shortNameSize);
            if (longFits && !add(longName)) ok = false;
            if (data.cAlternateFileName[0] && upper(data.cAlternateFileName, shortName, shortNameSize) &&
                !(longFits && std::wcscmp(shortName, longName) == 0) && !add(shortName))
                ok = false;
        } while (ok && FindNextFileW(search, &data));
        FindClose(search);
        return ok;
    }

    // How many entries have the short name, as long or short name.
    uint32_t count(const wchar_t* shortName) const {
        wchar_t key[shortNameSize];
        if (!slots_ || !upper(shortName, key, shortNameSize)) return 0;
        const Slot* slot = find(key, hash(key));
        return slot->offset ? slot->count : 0;
    }

private:
    // A short name has at most eight characters, a dot and three more, and its zero.
    static constexpr uint32_t shortNameSize = 13;

    struct Slot {
        uint32_t hash;
        uint32_t offset;  // of the name in text_, plus 1; 0 for a free slot
        uint32_t count;
    };

    static bool upper(const wchar_t* name, wchar_t* out, uint32_t size) {
        uint32_t length = wideLength(name);
        if (length + 1 > size) return false;
        std::memcpy(out, name, (length + 1) * sizeof(wchar_t));
        CharUpperBuffW(out, length);
        return true;
    }

    static uint32_t hash(const wchar_t* name) {
        uint32_t value = fnv1a32Start;
        for (; *name; ++name) value = fnv1a32Step(value, uint32_t(*name));
        return value;
    }

    const Slot* find(const wchar_t* key, uint32_t keyHash) const {
        uint32_t mask = capacity_ - 1;
        for (uint32_t i = keyHash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (!slot.offset) return &slot;
            if (slot.hash == keyHash && std::wcscmp(text_ + slot.offset - 1, key) == 0) return &slot;
        }
    }

    bool add(const wchar_t* key) {
        if ((used_ + 1) * 2 > capacity_ && !grow()) return false;
        uint32_t keyHash = hash(key);
        Slot* slot = const_cast<Slot*>(find(key, keyHash));
        if (slot->offset) {
            ++slot->count;
            return true;
        }
        uint32_t length = wideLength(key) + 1;
        if (textUsed_ + length > textCapacity_) {
            uint32_t capacity = textCapacity_ ? textCapacity_ * 2 : 4096;
            while (textUsed_ + length > capacity) capacity *= 2;
            void* grown = text_ ? HeapReAlloc(GetProcessHeap(), 0, text_, capacity * sizeof(wchar_t))
                                : HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(wchar_t));
            if (!grown) return false;
            text_ = static_cast<wchar_t*>(grown);
            textCapacity_ = capacity;
        }
        std::memcpy(text_ + textUsed_, key, length * sizeof(wchar_t));
        *slot = Slot{keyHash, textUsed_ + 1, 1};
        textUsed_ += length;
        ++used_;
        return true;
    }

    bool grow() {
        uint32_t capacity = capacity_ ? capacity_ * 2 : 256;
        auto* slots = static_cast<Slot*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, capacity * sizeof(Slot)));
        if (!slots) return false;
        for (uint32_t i = 0; i < capacity_; ++i) {
            if (!slots_[i].offset) continue;
            uint32_t j = slots_[i].hash & (capacity - 1);
            while (slots[j].offset) j = (j + 1) & (capacity - 1);
            slots[j] = slots_[i];
        }
        if (slots_) HeapFree(GetProcessHeap(), 0, slots_);
        slots_ = slots;
        capacity_ = capacity;
        return true;
    }

    Slot* slots_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    wchar_t* text_ = nullptr;
    uint32_t textUsed_ = 0;
    uint32_t textCapacity_ = 0;
};


}  // namespace

struct ExactSearch {
    HANDLE handle;
    WIN32_FIND_DATAW data;
    // A name of MAX_PATH units takes at most two bytes for each.
    char name[2 * MAX_PATH];
    char searchText[searchTextBufferSize];
    // The search text in the system's form, which reaches a folder of any length.
    win32::SystemPath systemSearchText;
    // Made at the first entry whose long name does not convert; most folders never need it.
    NameCounts* names;
    bool namesTried;
    // The last step found no entry left, rather than failing.
    bool complete;
    // Where the line on a left-out entry goes instead of the debug output; none for the output.
    LeftOutRecorder recorder;
    void* recorderContext;
};

namespace {

// The folder's own search for every entry: the search text up to its last separator, and "*".
bool folderPattern(const wchar_t* searchText, wchar_t (&pattern)[win32::systemPathSize]) {
    uint32_t length = wideLength(searchText), cut = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (searchText[i] == L'\\' || searchText[i] == L'/' || (i == 1 && searchText[i] == L':')) cut = i + 1;
    }
    if (cut + 2 > win32::systemPathSize) return false;
    std::memcpy(pattern, searchText, cut * sizeof(wchar_t));
    pattern[cut] = L'*';
    pattern[cut + 1] = L'\0';
    return true;
}

// Whether no other entry of the folder has this entry's short name as its long or short name.
bool shortNameIsOwn(ExactSearch& search) {
    if (!search.namesTried) {
        search.namesTried = true;
        wchar_t pattern[win32::systemPathSize];
        void* room = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(NameCounts));
        if (room && folderPattern(search.systemSearchText.text, pattern)) {
            search.names = new (room) NameCounts;
            if (!search.names->collect(pattern)) {
                search.names->~NameCounts();
                HeapFree(GetProcessHeap(), 0, room);
                search.names = nullptr;
            }
        } else if (room) {
            HeapFree(GetProcessHeap(), 0, room);
        }
    }
    // A folder that cannot be listed twice cannot tell; the entry is left out then. The entry's
    // own short name is one occurrence (none if it came after the count was taken).
    return search.names && search.names->count(search.data.cAlternateFileName) <= 1;
}

// Counted only on the scan's thread, when a line is told; read between searches.
uint32_t leftOutCount = 0;

void reportLeftOut(const ExactSearch& search) {
    char folder[searchTextBufferSize];
    std::memcpy(folder, search.searchText, sizeof folder);
    PathRemoveFileSpecA(folder);
    char line[searchTextBufferSize + 160];
    std::snprintf(line, sizeof line,
                  "mavrelScan: an entry of %s was left out: its name has no exact ANSI spelling and no short "
                  "name of its own.\n",
                  folder);
    if (search.recorder) {
        search.recorder(search.recorderContext, line);
        return;
    }
    tellLeftOut(line);
}

// The name under which the current entry is given to the core, in search.name; 0 when it is
// left out.
int giveEntry(ExactSearch& search, const char*& name, uint32_t& attributes) {
    name = search.name;
    attributes = search.data.dwFileAttributes;
    if (exactAnsi(search.data.cFileName, search.name, sizeof search.name)) return 1;
    if (search.data.cAlternateFileName[0] &&
        exactAnsi(search.data.cAlternateFileName, search.name, sizeof search.name) && shortNameIsOwn(search))
        return 1;
    reportLeftOut(search);
    return 0;
}

}  // namespace

void tellLeftOut(const char* line) {
    OutputDebugStringA(line);
    ++leftOutCount;
}

uint32_t exactNamesLeftOut() { return leftOutCount; }

ExactSearch* startExactSearch(const char* searchText, const char*& name, uint32_t& attributes,
                              LeftOutRecorder recorder, void* recorderContext) {
    size_t length = std::strlen(searchText);
    if (length >= searchTextBufferSize) return nullptr;
    auto* search = static_cast<ExactSearch*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ExactSearch)));
    if (!search) return nullptr;
    search->names = nullptr;
    search->namesTried = false;
    search->complete = false;
    search->recorder = recorder;
    search->recorderContext = recorderContext;
    std::memcpy(search->searchText, searchText, length + 1);
    // A search text that is no valid text of the code page names no folder.
    search->handle = INVALID_HANDLE_VALUE;
    // A search text is a folder of up to the longest text, "\" and a wildcard.
    if (win32::systemPathOf(searchText, search->systemSearchText, win32::longestSystemText)) {
        search->handle = FindFirstFileExW(search->systemSearchText.text, FindExInfoStandard, &search->data,
                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    }
    if (search->handle == INVALID_HANDLE_VALUE) {
        HeapFree(GetProcessHeap(), 0, search);
        return nullptr;
    }
    if (giveEntry(*search, name, attributes) || nextExactEntry(search, name, attributes)) return search;
    endExactSearch(search);
    return nullptr;
}

int nextExactEntry(ExactSearch* search, const char*& name, uint32_t& attributes) {
    while (FindNextFileW(search->handle, &search->data)) {
        if (giveEntry(*search, name, attributes)) return 1;
    }
    search->complete = GetLastError() == ERROR_NO_MORE_FILES;
    return 0;
}

int exactSearchComplete(const ExactSearch* search) { return search->complete ? 1 : 0; }

void endExactSearch(ExactSearch* search) {
    FindClose(search->handle);
    if (search->names) {
        search->names->~NameCounts();
        HeapFree(GetProcessHeap(), 0, search->names);
    }
    HeapFree(GetProcessHeap(), 0, search);
}
