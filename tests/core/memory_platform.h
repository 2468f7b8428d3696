// An in-memory platform for the core's tests: a small file tree with drives, profile files kept
// as real file text, a scripted main application window, recorded calls, and failures that a
// test can inject into any call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scanner/core/platform.h"
#include "tests/common/crlf_lines.h"

// The process ended through endProcess; thrown so that a test can see the exit code.
struct ProcessEnded {
    int exitCode;
};

// The calls a test can make fail, listed once with what the reliability table calls them: the
// enum, and the names and labels that the sweep and the table print, come from this list.
// Failure means what the real platform answers when it cannot do the work: no search, no entry,
// no file, 0, or the default value.
#define MEMORY_PLATFORM_FAILING_CALLS(X)           \
    X(findFirst, "directory search start")         \
    X(findNext, "directory search step")           \
    X(listFolder, "folder read ahead")             \
    X(startHelper, "helper thread start")          \
    X(folderIdentity, "folder identity of a link") \
    X(folderState, "folder state")                 \
    X(volumeFacts, "volume facts")                 \
    X(pathExists, "existence test")                \
    X(openForReading, "file open for reading")     \
    X(fileSize, "file size")                       \
    X(readBytes, "file read")                      \
    X(createTemporary, "file create")              \
    X(writeBytes, "write")                         \
    X(flushFile, "flush")                          \
    X(replaceFile, "replace")                      \
    X(deleteFile, "delete")                        \
    X(flushFileAt, "flush by path")                \
    X(deleteUnheldFile, "leftover removal")        \
    X(profileInt, "profile read (number)")         \
    X(profileText, "profile read (text)")          \
    X(writeProfileText, "profile write")           \
    X(allocate, "allocation")                      \
    X(postMessage, "window post")                  \
    X(startProgram, "process start")               \
    X(holdLock, "run lock")

enum class Call {
#define MEMORY_PLATFORM_CALL_ENUMERATOR(name, label) name,
    MEMORY_PLATFORM_FAILING_CALLS(MEMORY_PLATFORM_CALL_ENUMERATOR)
#undef MEMORY_PLATFORM_CALL_ENUMERATOR
    count
};

const char* callName(Call call);
// What a kind of call is, in words: "directory search start" for findFirst.
const char* callLabel(Call call);

struct RecordedBox {
    std::string text;
    std::string caption;  // "(none)" when no caption was given
    MessageIcon icon;
};

class MemoryPlatform final : public Platform {
public:
    // Windows' limit for the current directory, its trailing "\" aside: it holds no long form.
    static constexpr size_t longestCurrentDirectory = 258;

    MemoryPlatform();
    ~MemoryPlatform() override;

    // The tree. Paths are Windows paths: "C:\a\b", "\a" (current drive), or relative to the
    // current directory, "/" separating as "\" does. Folders on the way are created. Entries list
    // in the order they were added.
    void addFolder(const std::string& path);
    void addFile(const std::string& path, const std::string& content = "");
    // A folder link: listing it lists target, and its attributes carry the reparse point bit.
    void addFolderLink(const std::string& path, const std::string& target);
    // Makes an existing folder a link to target where it stands, as setting a reparse point on
    // a folder does: the folder that holds it keeps its time.
    void makeLinkInPlace(const std::string& path, const std::string& target);
    void addDrive(char letter);
    // Names the ANSI code page cannot hold. A foreign entry is known by its real name (UTF-8,
    // for the test's own look-ups only); ANSI paths reach it only by its short name, when it has
    // one. Any entry may have a short name, which ANSI paths reach it by as well; where entries
    // share one, a path reaches the last of them, as a shared short name under Wine reaches
    // whichever entry comes first. A listing gives a foreign entry by its short name when no
    // other entry of the folder has that name as its long or short name, letter case aside, and
    // leaves it out with a line on the debug output otherwise.
    void addForeignEntry(const std::string& folder, const std::string& realName, const std::string& shortName,
                         bool isFolder);
    void setShortName(const std::string& path, const std::string& shortName);
    struct RealEntry {
        std::string path;  // below the folder asked for, real names joined by "\"
        std::string shortName;
        bool folder;
        uint64_t id;
    };
    // Every entry below a folder, foreign ones by their real names, parents before children.
    std::vector<RealEntry> realEntriesBelow(const std::string& path);
    // The entry an ANSI path leads to, links followed; 0 when none.
    uint64_t entryId(const std::string& path);
    void remove(const std::string& path);
    // Moves an entry, with what lies below it, to another folder or name (a change of letter case
    // too); the folder's own last-write time stays, as file systems keep it.
    void rename(const std::string& from, const std::string& to);
    // A folder whose children may then have names equal letter case aside; a path leads to the
    // child of its very spelling where there is one.
    void makeCaseSensitive(const std::string& path);
    // A folder whose listing cannot start (no access); no file can be made in it either.
    void makeUnlistable(const std::string& path);
    // A file that is there but cannot be opened (no access, or held open without sharing).
    void makeUnreadable(const std::string& path);
    bool exists(const std::string& path);
    bool isFolder(const std::string& path);
    std::string fileText(const std::string& path);
    // Names in a folder, in listing order.
    std::vector<std::string> list(const std::string& path);
    // Every file below a folder, as full paths in listing order, for checks of what was left behind.
    std::vector<std::string> filesBelow(const std::string& path);
    void setCurrentFolder(const std::string& path);

    // Time. Every change of a folder's children stamps the folder with clock; a test moves the
    // clock on (in timeStepsPerSecond steps) and may set a folder's last-write time or attributes
    // outright. The change time cannot be set: every change of an entry's own record (its
    // children, its times, its attributes, its name or place) stamps it with clock.
    uint64_t clock = 134000000000000000ull;
    void advanceSeconds(double seconds) { clock += uint64_t(seconds * double(timeStepsPerSecond)); }
    uint64_t folderTime(const std::string& path);
    void setFolderTime(const std::string& path, uint64_t time);
    uint64_t changeTime(const std::string& path);
    // The entry's state comes without a change time, as from a file system that keeps none.
    void hideChangeTime(const std::string& path);
    // Attribute bits beyond the directory bit (read-only 0x1, hidden 0x2, ...).
    void setExtraAttributes(const std::string& path, uint32_t attributes);
    // What a drive's volume answers; by default NTFS, serial 0xC0DE00 plus the letter, local.
    void setVolume(char letter, const std::string& fileSystem, uint32_t serial, bool remote = false);
    // What spells the names: code page 932, whose lead bytes isLeadByte knows, and the names as
    // they were added. A test may say that another code page spells them, as a run under another
    // locale would.
    NameSpelling spelling{932, 1};
    // The program: its folder and the text of its command line behind the program path (none
    // when unavailable).
    std::string programFolderPath = "C:\\app";
    // False for a folder whose name the code page cannot spell and that has no short path.
    bool programFolderInCodePage = true;
    bool argumentsAvailable = true;
    std::string arguments;
    std::string lastErrorMessage = "The operation completed successfully.\r\n";

    // The main application's window. It closes once it has been looked up closeAfterLooks more
    // times after receiving WM_CLOSE_FOR_SCAN; a negative value means it never closes.
    void openMainWindow(int closeAfterLooks = 0);
    bool mainWindowOpen() const { return windowOpen_; }
    std::string mainWindowTitle;
    std::vector<uint32_t> postedMessages;
    std::vector<std::string> titleHistory;
    int windowLookups = 0;

    // A disk that holds this many bytes of file content in all (0: no limit). A write that does
    // not fit fails, as on a full disk; a profile write that does not fit answers success and
    // leaves the file cut where the room ended, as the profile functions do.
    uint64_t diskCapacity = 0;
    uint64_t bytesOnDisk();
    // Files that another program holds open: they cannot be removed, renamed or replaced.
    std::set<std::string> heldByOthers;

    // Failures: the n-th next call of that kind fails (1 is the very next one).
    void failNext(Call call, int n = 1);
    // Every call of that kind from the n-th next one on fails.
    void failFrom(Call call, int n = 1);
    int calls(Call call) const { return callCounts_[int(call)]; }
    // No call fails any more.
    void clearFailures();
    // Hooks: before each findNext (changes to the tree during a walk), after a temporary file was
    // made, after a message was posted to the main window, and after a program was started.
    std::function<void()> beforeFindNext;
    // Called on the helper's thread before each folder read ahead, with the tree locked against
    // other reads ahead: a test may change the tree there, as another program might meanwhile.
    std::function<void(const std::string& searchText)> beforeListFolder;
    // Folders (by search text) whose every whole-folder read fails, whichever thread reads them and
    // however often: a fault that lands on the same folder of the walk on every run.
    std::set<std::string> failingListings;
    // Called after each folder state was read, on the thread that read it (a helper's, when it
    // was read ahead), with the tree locked against reads ahead.
    std::function<void(const std::string& path)> afterFolderState;
    // Runs a change of the tree on the test's thread while helpers may read it: with the tree
    // locked against their reads, as another program's change is one step of the file system's.
    void changeWhileReadAhead(const std::function<void()>& change);
    // Folder states read on a thread other than the one that made the platform.
    int statesReadOnHelpers() const { return statesReadOnHelpers_; }
    // The walk waits, before it matches each entry, until every helper waits in its guard with
    // nothing left to do: the helpers then read all that was asked of them before the walk comes,
    // and which of their calls is the n-th is the same in every run.
    bool walkWaitsForIdleHelpers = false;
    // The processors the platform tells the run it has; 1 keeps the walk on one thread.
    uint32_t processors = 1;
    std::function<void()> onCreateTemporary;
    std::function<void()> onPostMessage;
    std::function<void()> onStartProgram;
    std::function<void()> onHoldLock;
    std::function<void()> onReleaseLock;

    // Recorded effects.
    std::vector<RecordedBox> boxes;
    std::vector<std::string> debugLines;
    std::vector<uint32_t> sleeps;
    std::vector<std::string> startedPrograms;
    // Lock events in order: "hold NAME" and "release NAME". A lock of this platform is never held
    // by another process, so holding one never waits.
    std::vector<std::string> lockEvents;
    int pumpCalls = 0;
    // Messages waiting for the pump: each pumpOneMessage takes one while any are left. Once the
    // quit message is waiting, every look finds it again, as a real queue would after the pump
    // posted it again.
    int waitingMessages = 0;
    bool quitWaiting = false;
    uint32_t ticks = 1000;
    std::vector<std::string> searchTexts;
    std::vector<std::string> currentDirectoryChanges;

    // Platform.
    SearchToken findFirst(const char* searchText, FoundEntry& entry) override;
    int findNext(SearchToken search, FoundEntry& entry) override;
    void findClose(SearchToken search) override;
    int searchComplete(SearchToken search) override;
    uint32_t namesLeftOut() override { return namesLeftOut_; }
    FolderRead listFolder(const char* searchText, FolderEntries& into) override;
    void tellListingNote(const char* line) override;
    uint32_t processorCount() override { return processors; }
    HelperToken startHelper(HelperWork work, void* context) override;
    void joinHelper(HelperToken helper) override;
    GuardToken makeGuard() override;
    void dropGuard(GuardToken guard) override;
    void enterGuard(GuardToken guard) override;
    void leaveGuard(GuardToken guard) override;
    void waitInGuard(GuardToken guard) override;
    void wakeAllInGuard(GuardToken guard) override;
    // Helper threads started and not yet joined, now and when endProcess was called (-1 before).
    int runningHelpers() const { return runningHelpers_; }
    // How often a thread has waited in a guard, for tests that wait until the walk waits.
    std::atomic<int> waitsInGuard{0};
    int helpersRunningAtEnd = -1;
    int folderState(const char* path, FolderState& state) override;
    int volumeFacts(const char* path, VolumeFacts& facts) override;
    uint64_t systemTime() override;
    int folderIdentity(const char* path, FolderIdentity& identity) override;
    int pathExists(const char* path) override;
    int matchSpec(const char* text, const char* pattern) override;
    int compareNoCase(const char* a, const char* b) override;
    void upperCase(char* text) override;
    int isLeadByte(unsigned char byte) override;
    NameSpelling nameSpelling() override;
    FileToken openForReading(const char* path) override;
    int fileSize(FileToken file, uint64_t& size) override;
    uint32_t readBytes(FileToken file, void* buffer, uint32_t size) override;
    FileToken createTemporaryBeside(const char* targetPath, char* temporaryPath) override;
    int writeBytes(FileToken file, const void* bytes, uint32_t size) override;
    int flushFile(FileToken file) override;
    void closeFile(FileToken file) override;
    int replaceFile(const char* sourcePath, const char* targetPath) override;
    int deleteFile(const char* path) override;
    int flushFileAt(const char* path) override;
    int deleteUnheldFile(const char* path) override;
    int profileInt(const char* file, const char* section, const char* key, int defaultValue) override;
    uint32_t profileText(const char* file, const char* section, const char* key, const char* defaultValue,
                         char* value, uint32_t size) override;
    int writeProfileText(const char* file, const char* section, const char* key, const char* value) override;
    void* allocate(size_t size) override;
    void* reallocate(void* block, size_t size) override;
    void release(void* block) override;
    WindowToken findWindow(const char* windowClass) override;
    int postMessage(WindowToken window, uint32_t message) override;
    int setWindowText(WindowToken window, const char* text) override;
    Pumped pumpOneMessage(WindowToken window) override;
    int startProgram(const char* commandLine) override;
    void showMessageBox(const char* text, const char* caption, MessageIcon icon) override;
    void lastErrorText(char* text, uint32_t size) override;
    const char* commandLineArguments() override;
    FolderResult programFolder(char* folder) override;
    int setCurrentDirectory(const char* path) override;
    LockToken holdLock(const char* name) override;
    void releaseLock(LockToken lock) override;
    void debugOutput(const char* text) override;
    void sleep(uint32_t milliseconds) override;
    uint32_t tickCount() override;
    [[noreturn]] void endProcess(int exitCode) override;

    // Blocks still allocated, for leak checks; the platform frees them when it goes.
    size_t liveBlocks() const { return blocks_.size(); }
    size_t openFiles() const;
    size_t openSearches() const { return searches_.size(); }
    size_t heldLocks() const { return locks_.size(); }

    struct Node;
    struct Search;
    struct OpenFile;

private:
    bool shouldFail(Call call);
    // A search of the folder that searchText names, with the lines on the entries it leaves out;
    // none when the folder cannot be listed.
    Search* openSearch(const char* searchText, std::vector<std::string>& leftOutLines);
    bool isOpen(const Node* node);
    uint64_t roomFor(const Node* node);
    int removeClosedFile(const char* path);
    std::string profileValue(const char* file, const char* section, const char* key, bool& found);
    Node* resolve(const std::string& path, bool followLastLink = true);
    Node* resolveParent(const std::string& path, std::string& leaf, bool create);
    Node* makeChild(Node* folder, const std::string& name, bool isFolder);
    void detach(Node* node);
    std::string fullPath(Node* node);

    uint32_t namesLeftOut_ = 0;
    // Reads ahead run on helper threads; they read the tree one at a time.
    std::mutex listFolderLock_;
    std::atomic<int> runningHelpers_{0};
    std::atomic<int> statesReadOnHelpers_{0};
    // The helper threads that wait in a guard and have not been woken since.
    std::mutex idleLock_;
    std::condition_variable idleChanged_;
    std::set<std::thread::id> idleHelpers_;
    std::thread::id madeOn_ = std::this_thread::get_id();
    std::deque<std::unique_ptr<Node>> nodes_;
    std::map<char, Node*> drives_;
    std::map<char, VolumeFacts> volumes_;
    char currentDrive_ = 'C';
    Node* currentFolder_ = nullptr;
    uint64_t nextNodeId_ = 1;

    std::set<Search*> searches_;
    std::map<OpenFile*, std::unique_ptr<OpenFile>> files_;
    std::map<void*, size_t> blocks_;
    uint32_t temporaryCounter_ = 0;
    std::map<std::string*, std::unique_ptr<std::string>> locks_;

    bool windowOpen_ = false;
    bool closeRequested_ = false;
    int closeAfterLooks_ = 0;

    int callCounts_[int(Call::count)] = {};
    int failAt_[int(Call::count)] = {};
    bool failOnwards_[int(Call::count)] = {};
};

