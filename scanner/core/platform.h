// The one seam between the scanner's logic and the operating system: every service the core
// uses, in the core's own terms. The Win32 class implements it; the tests implement it in memory.
// A path is a text of the core, of up to 519 characters, spelt as the rules spell it: relative
// ones resolve against the current directory. Every call that takes a path reaches it whatever
// its length up to that, though a plain path of the system stops at 259 characters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/text_limits.h"

// The longest folder that a temporary file can be made in: its name, "\mvs", four hexadecimal
// digits and ".tmp", takes 12 of the characters of a path.
constexpr uint32_t maxTemporaryFolderLength = maxTextLength - 12;

// Attribute bits of a directory entry, with the values the file system gives them.
constexpr uint32_t attributeDirectory = 0x10;
constexpr uint32_t attributeReparsePoint = 0x400;

// One entry of a directory search. The name stays valid until the next step of that search.
struct FoundEntry {
    const char* name = nullptr;
    uint32_t attributes = 0;
};

// The names "." and "..", which a folder search gives for the folder itself and the one above
// it: no walk lists or enters them.
inline bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// What makes two folder paths the same folder: the volume and the file index behind them.
struct FolderIdentity {
    uint32_t volume = 0;
    uint64_t index = 0;
};

inline bool operator==(const FolderIdentity& a, const FolderIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

// Times are counted in 100-nanosecond steps since 1601, as the file system keeps them.
constexpr uint64_t timeStepsPerSecond = 10000000;

// What a folder's own entry says about it: when its list of children last changed, when its
// own record last changed, and its attributes. A program can set the last-write time to any
// value; the change time moves on with every change of the folder's record (a child created,
// deleted or renamed, its times or attributes set, the folder itself renamed or moved) and no
// program can set it. 0 when the file system gives no change time.
struct FolderState {
    uint64_t lastWriteTime = 0;
    uint64_t changeTime = 0;
    uint32_t attributes = 0;
};

// The volume a path lies on: its serial number, its file system's name ("NTFS", "FAT32", ...),
// and whether it is reached over the network.
struct VolumeFacts {
    uint32_t serial = 0;
    bool remote = false;
    char fileSystem[32] = {};
};

// What decides the bytes of the names that directory searches give: the ANSI code page they
// are spelt in, and the platform's way of spelling them (its rules for a name that the code page
// cannot hold), numbered so that a stored name can tell which rules made it.
struct NameSpelling {
    uint32_t codePage = 0;
    uint32_t format = 0;
};

// Opaque tokens that only the platform gives meaning to. Zero means none.
using SearchToken = void*;
using FileToken = void*;
using WindowToken = uintptr_t;
using LockToken = void*;

enum class MessageIcon { none, information, error };

// A whole folder's listing, read into a buffer that the caller owns, so that a helper thread can
// read a folder ahead of the walk. Records follow one another in the platform's order: an entry
// (listedEntry, its attributes, its name) or a line that the search would have sent to the debug
// output at that point of the listing (listedNote), such as an entry left out for its name. The
// reader never writes past capacity.
struct FolderEntries {
    char* bytes = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    // Set when the reader is to give up at once; it is looked at between entries.
    const std::atomic<bool>* stop = nullptr;
};
constexpr unsigned char listedEntry = 'E';
constexpr unsigned char listedNote = 'N';

// One record: its kind, an entry's attributes, the name or line (zero-terminated), and where the
// next record begins. A record is its kind byte, the text's length in two bytes, an entry's four
// bytes of attributes, the text and its zero.
struct ListedRecord {
    unsigned char kind = 0;
    uint32_t attributes = 0;
    const char* text = nullptr;
    uint32_t length = 0;
    uint32_t next = 0;
};

inline ListedRecord listedRecordAt(const char* bytes, uint32_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes + at);
    ListedRecord record;
    record.kind = b[0];
    record.length = uint32_t(b[1]) | uint32_t(b[2]) << 8;
    uint32_t head = 3;
    if (record.kind == listedEntry) {
        record.attributes = uint32_t(b[3]) | uint32_t(b[4]) << 8 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 24;
        head = 7;
    }
    record.text = bytes + at + head;
    record.next = at + head + record.length + 1;
    return record;
}

// Appends a record; false, with nothing written, when it does not fit or the text is longer than
// a record can say.
inline bool appendListedRecord(FolderEntries& into, unsigned char kind, uint32_t attributes, const char* text,
                               uint32_t length) {
    uint32_t head = kind == listedEntry ? 7 : 3;
    if (length > 0xFFFF || into.capacity - into.used < head + length + 1) return false;
    auto* b = reinterpret_cast<unsigned char*>(into.bytes + into.used);
    b[0] = kind;
    b[1] = (unsigned char)(length);
    b[2] = (unsigned char)(length >> 8);
    if (kind == listedEntry) {
        for (int i = 0; i < 4; ++i) b[3 + i] = (unsigned char)(attributes >> (8 * i));
    }
    for (uint32_t i = 0; i < length; ++i) b[head + i] = (unsigned char)(text[i]);
    b[head + length] = 0;
    into.used += head + length + 1;
    return true;
}

// How reading a whole folder ended. notStarted: the search could not start or found no entry
// (notes may still be recorded); complete: every entry is there; cutShort: a step failed after
// the entries recorded; tooLarge: the listing does not fit the buffer and nothing of it counts;
// stopped: the reader was told to stop.
enum class FolderRead { notStarted, complete, cutShort, tooLarge, stopped };

// Helper threads and the one kind of lock they share with the scan's thread.
using HelperToken = void*;
using GuardToken = void*;
using HelperWork = void (*)(void* context);

// What one look at the message queue found: nothing waiting, a message that was taken, or the
// quit message.
enum class Pumped { nothing, message, quit };

// Whether the program's folder could be had as a text of the core.
enum class FolderResult { found, tooLong, notInCodePage };

class Platform {
public:
    virtual ~Platform() = default;

    // Directory search over the search text (a folder, "\" and a wildcard). findFirst answers
    // no token when the search cannot start; findNext answers 0 when no entry is left. A search
    // text without a wildcard, the path of one entry (by any of its names), finds that entry
    // alone, spelt as a listing of its folder spells it.
    virtual SearchToken findFirst(const char* searchText, FoundEntry& entry) = 0;
    virtual int findNext(SearchToken search, FoundEntry& entry) = 0;
    virtual void findClose(SearchToken search) = 0;
    // After findNext answered 0: 1 when the search had no entry left, 0 when it failed, so that
    // a listing cut short is never taken for the whole folder.
    virtual int searchComplete(SearchToken search) = 0;
    // How many entries the searches of this process have left out because their names have no
    // exact spelling in the code page (and no short name of their own that has one). Each is also
    // told on the debug output, naming its folder.
    virtual uint32_t namesLeftOut() = 0;
    // Reads the whole folder that searchText names into the caller's buffer, with the same
    // entries in the same order as findFirst and findNext give, and records the lines that those
    // would send to the debug output in their place instead of sending them. Safe to call on
    // several threads at once; it touches nothing but the folder and the buffer.
    virtual FolderRead listFolder(const char* searchText, FolderEntries& into) = 0;
    // A line that listFolder recorded, now told where and when the search itself would have
    // told it: on the debug output, and counted in namesLeftOut.
    virtual void tellListingNote(const char* line) = 0;

    // The processors this process may run on; 1 when it cannot be told.
    virtual uint32_t processorCount() = 0;
    // Starts work(context) on a thread of its own; none when no thread can be started.
    // joinHelper waits until that work has returned and frees the thread.
    virtual HelperToken startHelper(HelperWork work, void* context) = 0;
    virtual void joinHelper(HelperToken helper) = 0;
    // A lock for data that helper threads share with the scan's thread, with one wait: waitInGuard
    // leaves the guard, sleeps until wakeAllInGuard (or a spurious wake), and holds it again.
    virtual GuardToken makeGuard() = 0;
    virtual void dropGuard(GuardToken guard) = 0;
    virtual void enterGuard(GuardToken guard) = 0;
    virtual void leaveGuard(GuardToken guard) = 0;
    virtual void waitInGuard(GuardToken guard) = 0;
    virtual void wakeAllInGuard(GuardToken guard) = 0;

    // The folder's own entry, as the directory that holds it records it (a link's own entry,
    // not its target's). 0 when it cannot be read.
    virtual int folderState(const char* path, FolderState& state) = 0;
    // The facts of the volume that holds path. 0 when they cannot be told.
    virtual int volumeFacts(const char* path, VolumeFacts& facts) = 0;
    // The current time, in the steps that folder times are given in.
    virtual uint64_t systemTime() = 0;
    // The folder a path finally leads to, links followed. 0 when it cannot be told.
    virtual int folderIdentity(const char* path, FolderIdentity& identity) = 0;

    // Path utilities and text rules of the platform, passed through unchanged.
    virtual int pathExists(const char* path) = 0;
    virtual int matchSpec(const char* text, const char* pattern) = 0;
    virtual int compareNoCase(const char* a, const char* b) = 0;
    virtual void upperCase(char* text) = 0;
    // Whether a byte begins a two-byte character in the ANSI code page.
    virtual int isLeadByte(unsigned char byte) = 0;
    virtual NameSpelling nameSpelling() = 0;

    // Files. openForReading lets others read meanwhile; createTemporaryBeside makes a new,
    // uniquely named empty file in the folder of targetPath and writes its path into
    // temporaryPath (textBufferSize bytes), and refuses a folder text longer than
    // maxTemporaryFolderLength; replaceFile puts source in the place of target in
    // one step, replacing an existing target, and returns only once that is on disk. Temporary
    // files are named "mvs", one to four hexadecimal digits and ".tmp", as the system's own
    // temporary file names with the scanner's prefix are (temporary_leftovers.h).
    virtual FileToken openForReading(const char* path) = 0;
    virtual int fileSize(FileToken file, uint64_t& size) = 0;
    virtual uint32_t readBytes(FileToken file, void* buffer, uint32_t size) = 0;
    virtual FileToken createTemporaryBeside(const char* targetPath, char* temporaryPath) = 0;
    virtual int writeBytes(FileToken file, const void* bytes, uint32_t size) = 0;
    virtual int flushFile(FileToken file) = 0;
    virtual void closeFile(FileToken file) = 0;
    virtual int replaceFile(const char* sourcePath, const char* targetPath) = 0;
    virtual int deleteFile(const char* path) = 0;
    // Returns only once the bytes of the closed file at path are on disk, as flushFile does for an
    // open one: the profile functions write a file that the caller holds no token of.
    virtual int flushFileAt(const char* path) = 0;
    // Removes the file at path only when no process holds it open, so that a temporary file that
    // another program is still writing or about to rename is left alone. 0 when it is held or
    // cannot be removed.
    virtual int deleteUnheldFile(const char* path) = 0;

    // Profile files: sections in brackets, one key=value per line. profileText copies at most
    // size - 1 bytes and answers how many it copied.
    virtual int profileInt(const char* file, const char* section, const char* key, int defaultValue) = 0;
    virtual uint32_t profileText(const char* file, const char* section, const char* key,
                                 const char* defaultValue, char* value, uint32_t size) = 0;
    virtual int writeProfileText(const char* file, const char* section, const char* key, const char* value) = 0;

    // Zero-filled memory from the process heap. reallocate zero-fills the part that is new.
    virtual void* allocate(size_t size) = 0;
    virtual void* reallocate(void* block, size_t size) = 0;
    virtual void release(void* block) = 0;

    // Top-level windows of other programs, found by window class with any title.
    virtual WindowToken findWindow(const char* windowClass) = 0;
    virtual int postMessage(WindowToken window, uint32_t message) = 0;
    virtual int setWindowText(WindowToken window, const char* text) = 0;
    // Takes one waiting message for the window or its children (any message of the thread when
    // window is 0) and dispatches it. The quit message is not dispatched but posted again, as a
    // modal loop does, so that the loop the scan runs in ends too; the caller then stops pumping.
    virtual Pumped pumpOneMessage(WindowToken window) = 0;

    // Starts a command line in the normal show state. 1 when the program was started, 0 when it
    // could not be (no such program, not a program, no memory).
    virtual int startProgram(const char* commandLine) = 0;
    // A message box with an OK button and no owner. No caption means the platform's default.
    virtual void showMessageBox(const char* text, const char* caption, MessageIcon icon) = 0;
    // The system's text for the thread's last error code; empty when it has none.
    virtual void lastErrorText(char* text, uint32_t size) = 0;

    // The text of the process command line behind the program path, or none.
    virtual const char* commandLineArguments() = 0;
    // The folder of the running program file. tooLong when it does not fit textBufferSize;
    // notInCodePage when its name has no exact spelling in the ANSI code page, not even as a
    // short path that leads to the same folder.
    virtual FolderResult programFolder(char* folder) = 0;
    virtual int setCurrentDirectory(const char* path) = 0;

    // A lock that one process at a time may hold, known by its name to every process of the
    // machine. holdLock waits without a time limit until no other process holds it, then holds
    // it until releaseLock or the end of the process: a process lets its lock go however it
    // ends. No token when the lock cannot be had at all.
    virtual LockToken holdLock(const char* name) = 0;
    virtual void releaseLock(LockToken lock) = 0;

    virtual void debugOutput(const char* text) = 0;
    virtual void sleep(uint32_t milliseconds) = 0;
    virtual uint32_t tickCount() = 0;
    [[noreturn]] virtual void endProcess(int exitCode) = 0;
};
