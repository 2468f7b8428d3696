// The one seam between the scanner's logic and the operating system: every service the core
// uses, in the core's own terms. The Win32 class implements it; the tests implement it in memory.
// A path is a text of the core, of up to 519 characters, spelt as the rules spell it: relative
// ones resolve against the current directory. Every call that takes a path reaches it whatever
// its length up to that, though a plain path of the system stops at 259 characters.
#pragma once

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
