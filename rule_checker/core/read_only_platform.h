// A platform that reads like the one it wraps and changes nothing: the check of the rules runs the
// scanner's own stages over it, and whatever those stages would write, post or start is refused
// here, in one place, rather than trusted to be left out of every path through them.
#pragma once

#include <cstdint>

#include "scanner/core/platform.h"

// What the read-only platform tells instead of showing or changing anything.
class Refusals {
public:
    virtual ~Refusals() = default;
    // A stage's message for the user (a folder or a setting that cannot be used), the text of the
    // box it would have shown.
    virtual void messageRefused(const char* text) = 0;
    // A call that would have changed something (a file, a setting, another program's window or
    // the processes of the machine) was refused and answered as failed. A check that works as
    // meant makes none.
    virtual void changeRefused(const char* call) = 0;
};

class ReadOnlyPlatform final : public Platform {
public:
    ReadOnlyPlatform(Platform& inner, Refusals& refusals) : inner_(inner), refusals_(refusals) {}
    SearchToken findFirst(const char* searchText, FoundEntry& entry) override { return inner_.findFirst(searchText, entry); }
    int findNext(SearchToken search, FoundEntry& entry) override { return inner_.findNext(search, entry); }
    void findClose(SearchToken search) override { inner_.findClose(search); }
    int searchComplete(SearchToken search) override { return inner_.searchComplete(search); }
    uint32_t namesLeftOut() override { return inner_.namesLeftOut(); }
    FolderRead listFolder(const char* searchText, FolderEntries& into) override {
        return inner_.listFolder(searchText, into);
    }
    void tellListingNote(const char* line) override { inner_.tellListingNote(line); }
    uint32_t processorCount() override { return inner_.processorCount(); }
    HelperToken startHelper(HelperWork work, void* context) override { return inner_.startHelper(work, context); }
    void joinHelper(HelperToken helper) override { inner_.joinHelper(helper); }
    GuardToken makeGuard() override { return inner_.makeGuard(); }
    void dropGuard(GuardToken guard) override { inner_.dropGuard(guard); }
    void enterGuard(GuardToken guard) override { inner_.enterGuard(guard); }
    void leaveGuard(GuardToken guard) override { inner_.leaveGuard(guard); }
    void waitInGuard(GuardToken guard) override { inner_.waitInGuard(guard); }
    void wakeAllInGuard(GuardToken guard) override { inner_.wakeAllInGuard(guard); }
    int folderState(const char* path, FolderState& state) override { return inner_.folderState(path, state); }
    int volumeFacts(const char* path, VolumeFacts& facts) override { return inner_.volumeFacts(path, facts); }
    uint64_t systemTime() override { return inner_.systemTime(); }
    int folderIdentity(const char* path, FolderIdentity& identity) override {
        return inner_.folderIdentity(path, identity);
    }

    int pathExists(const char* path) override { return inner_.pathExists(path); }
    int matchSpec(const char* text, const char* pattern) override { return inner_.matchSpec(text, pattern); }
    int compareNoCase(const char* a, const char* b) override { return inner_.compareNoCase(a, b); }
    void upperCase(char* text) override { inner_.upperCase(text); }
    int isLeadByte(unsigned char byte) override { return inner_.isLeadByte(byte); }
    NameSpelling nameSpelling() override { return inner_.nameSpelling(); }

    FileToken openForReading(const char* path) override { return inner_.openForReading(path); }
    int fileSize(FileToken file, uint64_t& size) override { return inner_.fileSize(file, size); }
    uint32_t readBytes(FileToken file, void* buffer, uint32_t size) override {
        return inner_.readBytes(file, buffer, size);
    }
    FileToken createTemporaryBeside(const char*, char* temporaryPath) override {
        temporaryPath[0] = '\0';
        return refuse<FileToken>("createTemporaryBeside", nullptr);
    }
    int writeBytes(FileToken, const void*, uint32_t) override { return refuse("writeBytes", 0); }
    int flushFile(FileToken) override { return refuse("flushFile", 0); }
    // Only files opened for reading reach here.
    void closeFile(FileToken file) override { inner_.closeFile(file); }
    int replaceFile(const char*, const char*) override { return refuse("replaceFile", 0); }
    int deleteFile(const char*) override { return refuse("deleteFile", 0); }
    int flushFileAt(const char*) override { return refuse("flushFileAt", 0); }
    int deleteUnheldFile(const char*) override { return refuse("deleteUnheldFile", 0); }

    int profileInt(const char* file, const char* section, const char* key, int defaultValue) override {
        return inner_.profileInt(file, section, key, defaultValue);
    }
    uint32_t profileText(const char* file, const char* section, const char* key, const char* defaultValue,
                         char* value, uint32_t size) override {
        return inner_.profileText(file, section, key, defaultValue, value, size);
    }
    int writeProfileText(const char*, const char*, const char*, const char*) override {
        return refuse("writeProfileText", 0);
    }

    void* allocate(size_t size) override { return inner_.allocate(size); }
    void* reallocate(void* block, size_t size) override { return inner_.reallocate(block, size); }
    void release(void* block) override { inner_.release(block); }

    WindowToken findWindow(const char* windowClass) override { return inner_.findWindow(windowClass); }
    int postMessage(WindowToken, uint32_t) override { return refuse("postMessage", 0); }
    int setWindowText(WindowToken, const char*) override { return refuse("setWindowText", 0); }
    Pumped pumpOneMessage(WindowToken) override { return Pumped::nothing; }

    int startProgram(const char*) override { return refuse("startProgram", 0); }
    void showMessageBox(const char* text, const char*, MessageIcon) override { refusals_.messageRefused(text); }
    void lastErrorText(char* text, uint32_t size) override { inner_.lastErrorText(text, size); }

    const char* commandLineArguments() override { return inner_.commandLineArguments(); }
    FolderResult programFolder(char* folder) override { return inner_.programFolder(folder); }
    int setCurrentDirectory(const char* path) override { return inner_.setCurrentDirectory(path); }

    // A named lock is no file: holding it lets a check wait for a run of the same folder that is
    // rewriting the list, and then read what that run wrote.
    LockToken holdLock(const char* name) override { return inner_.holdLock(name); }
    void releaseLock(LockToken lock) override { inner_.releaseLock(lock); }

    void debugOutput(const char* text) override { inner_.debugOutput(text); }
    void sleep(uint32_t milliseconds) override { inner_.sleep(milliseconds); }
    uint32_t tickCount() override { return inner_.tickCount(); }
    [[noreturn]] void endProcess(int exitCode) override;

private:
    template <typename T>
    T refuse(const char* call, T answer) {
        refusals_.changeRefused(call);
        return answer;
    }

    Platform& inner_;
    Refusals& refusals_;
};
