// A platform that passes every call on to an in-memory platform and remembers what each call of
// a kind that can be made to fail was about, so that a fault point can be named by its target.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/core/memory_platform.h"

// Stands between a scanner run and the in-memory platform: a noted call first appends its subject
// to the list of its kind, then goes on to the inner platform, whose result comes back unchanged.
// Calls that carry only a token get their subject from two maps, which the opening calls fill and
// the closing calls empty. The fault sweep hands the recorder to the run, sets the faults on the
// inner platform, and afterwards asks for subjects by call number. That works only while one note
// is made for one counted call, in the same order, so a new override needs its note too.
class CallRecorder final : public Platform {
public:
    explicit CallRecorder(MemoryPlatform& inner) : inner_(inner) {}

    // What the n-th call (from 1) of a kind was about: a path, a search text, a settings key,
    // a size; empty when the kind has nothing to say.
    std::string subject(Call call, int n) const {
        // Takes no lock, so read it once the run is over and its helpers have stopped, as the
        // sweep does.
        const std::vector<std::string>& list = subjects_[int(call)];
        // The test for n >= 1 comes first, so zero or a negative n never reaches the conversion to
        // size_t. With two notes in the list, n = 2 gives the second and n = 3 gives an empty
        // string.
        return n >= 1 && size_t(n) <= list.size() ? list[size_t(n) - 1] : std::string();
    }

    // Every profile write of the run, in order, whichever file it went to.
    struct ProfileWrite {
        std::string section;
        std::string key;
        std::string value;
    };
    std::vector<ProfileWrite> profileWrites;

    SearchToken findFirst(const char* searchText, FoundEntry& entry) override {
        // Noted before the call is passed on, so a search that fails still takes its place in the
        // numbering.
        note(Call::findFirst, searchText);
        SearchToken search = inner_.findFirst(searchText, entry);
        // Only a search that opened has a token to remember; findNext later turns that token back
        // into this text.
        if (search) searches_[search] = searchText;
        return search;
    }
    int findNext(SearchToken search, FoundEntry& entry) override {
        note(Call::findNext, searchOf(search));
        return inner_.findNext(search, entry);
    }
    void findClose(SearchToken search) override {
        // Forgets the token, so that a later search given the same value can't be taken for this
        // one.
        searches_.erase(search);
        inner_.findClose(search);
    }
    int searchComplete(SearchToken search) override { return inner_.searchComplete(search); }
    uint32_t namesLeftOut() override { return inner_.namesLeftOut(); }
    // Called on helper threads, and on the scan's where the walk reaches a folder first.
    FolderRead listFolder(const char* searchText, FolderEntries& into) override {
        note(Call::listFolder, searchText);
        return inner_.listFolder(searchText, into);
    }
    void tellListingNote(const char* line) override { inner_.tellListingNote(line); }
    uint32_t processorCount() override { return inner_.processorCount(); }
    HelperToken startHelper(HelperWork work, void* context) override {
        // The empty subject still has to be added: it keeps the list as long as the number of
        // helper starts.
        note(Call::startHelper, "");
        return inner_.startHelper(work, context);
    }
    void joinHelper(HelperToken helper) override { inner_.joinHelper(helper); }
    GuardToken makeGuard() override { return inner_.makeGuard(); }
    void dropGuard(GuardToken guard) override { inner_.dropGuard(guard); }
    void enterGuard(GuardToken guard) override { inner_.enterGuard(guard); }
    void leaveGuard(GuardToken guard) override { inner_.leaveGuard(guard); }
    void waitInGuard(GuardToken guard) override { inner_.waitInGuard(guard); }
    void wakeAllInGuard(GuardToken guard) override { inner_.wakeAllInGuard(guard); }
    int folderState(const char* path, FolderState& state) override {
        note(Call::folderState, path);
        return inner_.folderState(path, state);
    }
    int volumeFacts(const char* path, VolumeFacts& facts) override {
        note(Call::volumeFacts, path);
        return inner_.volumeFacts(path, facts);
    }
    uint64_t systemTime() override { return inner_.systemTime(); }
    int folderIdentity(const char* path, FolderIdentity& identity) override {
        note(Call::folderIdentity, path);
        return inner_.folderIdentity(path, identity);
    }
    int pathExists(const char* path) override {
        note(Call::pathExists, path);
        return inner_.pathExists(path);
    }
    int matchSpec(const char* text, const char* pattern) override { return inner_.matchSpec(text, pattern); }
    int compareNoCase(const char* a, const char* b) override { return inner_.compareNoCase(a, b); }
    void upperCase(char* text) override { inner_.upperCase(text); }
    int isLeadByte(unsigned char byte) override { return inner_.isLeadByte(byte); }
    NameSpelling nameSpelling() override { return inner_.nameSpelling(); }
    FileToken openForReading(const char* path) override {
        note(Call::openForReading, path);
        FileToken file = inner_.openForReading(path);
        // Kept for fileSize and readBytes, which get a token and no path. A failed open leaves no
        // entry.
        if (file) files_[file] = path;
        return file;
    }
    int fileSize(FileToken file, uint64_t& size) override {
        // For a token that is not in the map, the lookup adds an entry with an empty path, and the
        // subject is then empty.
        note(Call::fileSize, files_[file]);
        return inner_.fileSize(file, size);
    }
    uint32_t readBytes(FileToken file, void* buffer, uint32_t size) override {
        note(Call::readBytes, files_[file]);
        return inner_.readBytes(file, buffer, size);
    }
    FileToken createTemporaryBeside(const char* targetPath, char* temporaryPath) override {
        // The target is the subject because the temporary name does not exist until the call has
        // made it.
        note(Call::createTemporary, targetPath);
        FileToken file = inner_.createTemporaryBeside(targetPath, temporaryPath);
        // Must follow the inner call, which fills temporaryPath. From here on, writes and flushes
        // through this token are noted under the temporary file's path, not the target's.
        if (file) files_[file] = temporaryPath;
        return file;
    }
    int writeBytes(FileToken file, const void* bytes, uint32_t size) override {
        note(Call::writeBytes, files_[file]);
        return inner_.writeBytes(file, bytes, size);
    }
    int flushFile(FileToken file) override {
        note(Call::flushFile, files_[file]);
        return inner_.flushFile(file);
    }
    void closeFile(FileToken file) override {
        // Drops the path with the token, so a reused token starts without the old file's name.
        files_.erase(file);
        inner_.closeFile(file);
    }
    int replaceFile(const char* sourcePath, const char* targetPath) override {
        // Named by the file that is to be replaced; the source path is not recorded.
        note(Call::replaceFile, targetPath);
        return inner_.replaceFile(sourcePath, targetPath);
    }
    int deleteFile(const char* path) override {
        note(Call::deleteFile, path);
        return inner_.deleteFile(path);
    }
    int flushFileAt(const char* path) override {
        note(Call::flushFileAt, path);
        return inner_.flushFileAt(path);
    }
    int deleteUnheldFile(const char* path) override {
        note(Call::deleteUnheldFile, path);
        return inner_.deleteUnheldFile(path);
    }
    int profileInt(const char* file, const char* section, const char* key, int defaultValue) override {
        // The key alone is the subject, so equal keys in different sections or files look the same
        // here.
        note(Call::profileInt, key);
        return inner_.profileInt(file, section, key, defaultValue);
    }
    uint32_t profileText(const char* file, const char* section, const char* key, const char* defaultValue,
                         char* value, uint32_t size) override {
        note(Call::profileText, key);
        return inner_.profileText(file, section, key, defaultValue, value, size);
    }
    int writeProfileText(const char* file, const char* section, const char* key, const char* value) override {
        note(Call::writeProfileText, key);
        // Recorded before the write is tried, so a write that fails is in the list as well. The
        // sweep replays the whole list on a fresh platform to work out the complete new settings
        // file, and compares the run's file with that. The three texts are copied into strings, so
        // none may be null, and the caller's buffers need not outlive the call.
        profileWrites.push_back({section, key, value});
        return inner_.writeProfileText(file, section, key, value);
    }
    void* allocate(size_t size) override {
        // Allocations and grown blocks share one list and are told apart by their text: a new
        // block of 64 bytes gives "64 bytes", one grown to 128 gives "128 bytes, grown".
        note(Call::allocate, std::to_string(size) + " bytes");
        return inner_.allocate(size);
    }
    void* reallocate(void* block, size_t size) override {
        // The in-memory platform counts a reallocation of nothing as the allocation it is.
        if (block) note(Call::allocate, std::to_string(size) + " bytes, grown");
        return inner_.reallocate(block, size);
    }
    void release(void* block) override { inner_.release(block); }
    WindowToken findWindow(const char* windowClass) override { return inner_.findWindow(windowClass); }
    int postMessage(WindowToken window, uint32_t message) override {
        // The message number in decimal, so message 16 is noted as "16"; the window is left out.
        note(Call::postMessage, std::to_string(message));
        return inner_.postMessage(window, message);
    }
    int setWindowText(WindowToken window, const char* text) override { return inner_.setWindowText(window, text); }
    Pumped pumpOneMessage(WindowToken window) override { return inner_.pumpOneMessage(window); }
    int startProgram(const char* commandLine) override {
        note(Call::startProgram, commandLine);
        return inner_.startProgram(commandLine);
    }
    LockToken holdLock(const char* name) override {
        note(Call::holdLock, name);
        return inner_.holdLock(name);
    }
    void releaseLock(LockToken lock) override { inner_.releaseLock(lock); }
    void showMessageBox(const char* text, const char* caption, MessageIcon icon) override {
        inner_.showMessageBox(text, caption, icon);
    }
    void lastErrorText(char* text, uint32_t size) override { inner_.lastErrorText(text, size); }
    const char* commandLineArguments() override { return inner_.commandLineArguments(); }
    FolderResult programFolder(char* folder) override { return inner_.programFolder(folder); }
    int setCurrentDirectory(const char* path) override { return inner_.setCurrentDirectory(path); }
    void debugOutput(const char* text) override { inner_.debugOutput(text); }
    void sleep(uint32_t milliseconds) override { inner_.sleep(milliseconds); }
    uint32_t tickCount() override { return inner_.tickCount(); }
    // Can promise not to return only because the inner call does not return either. The sweep sees
    // the end of the process as a ProcessEnded exception passing through here.
    [[noreturn]] void endProcess(int exitCode) override { inner_.endProcess(exitCode); }

private:
    // Files one subject under its kind. The lock is needed because helper threads note their
    // folder reads while the scan's thread notes its own calls. It is let go before the caller
    // goes on to the inner platform, so a slow call on one thread does not hold up notes on
    // another. The kind must be below Call::count, which is the size of the array.
    void note(Call call, const std::string& subject) {
        std::lock_guard<std::mutex> lock(noteLock_);
        subjects_[int(call)].push_back(subject);
    }
    // Looks the token up without adding it, so an unknown search gives an empty subject and leaves
    // the map as it was.
    std::string searchOf(SearchToken search) {
        auto found = searches_.find(search);
        return found == searches_.end() ? std::string() : found->second;
    }

    // Not owned: the platform must outlive the recorder.
    MemoryPlatform& inner_;
    std::mutex noteLock_;
    // One list for each kind, where call n is at index n - 1. Entries are only ever added, so a
    // number keeps its meaning for the recorder's whole life. Counting starts when the recorder is
    // made, so calls made on the inner platform during set-up are not in it.
    std::vector<std::string> subjects_[int(Call::count)];
    std::map<FileToken, std::string> files_;
    std::map<SearchToken, std::string> searches_;
};
