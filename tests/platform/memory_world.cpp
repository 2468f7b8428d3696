// The contract's world over the in-memory platform that the core's unit tests use.
#include <cstdio>
#include <map>
#include <string>

#include "tests/core/memory_platform.h"
#include "tests/platform/foreign_names.h"
#include "tests/platform/platform_world.h"

namespace {

class MemoryWorld final : public PlatformWorld {
public:
    MemoryWorld() { memory_.addFolder(root_); }

    Platform& platform() override { return memory_; }
    const std::string& root() override { return root_; }
    void makeFolder(const std::string& path) override { memory_.addFolder(path); }
    void makeFile(const std::string& path, const std::string& bytes) override { memory_.addFile(path, bytes); }

    bool makeFolderLink(const std::string& path, const std::string& target) override {
        memory_.addFolderLink(path, target);
        return true;
    }

    bool readFile(const std::string& path, std::string& bytes) override {
        if (!memory_.exists(path) || memory_.isFolder(path)) return false;
        bytes = memory_.fileText(path);
        return true;
    }

    bool renameEntry(const std::string& from, const std::string& to) override {
        memory_.rename(from, to);
        return true;
    }
    bool removeEntry(const std::string& path) override {
        memory_.remove(path);
        return true;
    }
    bool setFolderTime(const std::string& path, uint64_t lastWriteTime) override {
        memory_.setFolderTime(path, lastWriteTime);
        return true;
    }
    void passTime() override { memory_.advanceSeconds(1); }
    // Short names in the style of the file system's: unique for the entries of the table, and for
    // the crowd drawn from 15,000 values, so that a third of them collide.
    std::string foreignNamesFolder() override {
        const std::string folder = root_ + "\\foreign";
        if (memory_.exists(folder)) return folder;
        memory_.addFolder(folder);
        int number = 0;
        for (const ForeignName& entry : foreignNames) {
            std::string path = entry.realPath, parent = folder, name = path;
            if (size_t slash = path.rfind('\\'); slash != std::string::npos) {
                parent = folder + "\\" + ansiPathOf(path.substr(0, slash));
                name = path.substr(slash + 1);
            }
            char shortName[16];
            std::snprintf(shortName, sizeof shortName, entry.folder ? "S%d~1" : "S%d~1.TXT", ++number);
            if (entry.memoryShortName) std::snprintf(shortName, sizeof shortName, "%s", entry.memoryShortName);
            if (!entry.ansiName) {
                memory_.addForeignEntry(parent, name, shortName, entry.folder);
            } else {
                std::string at = parent + "\\" + entry.ansiName;
                if (entry.folder) {
                    memory_.addFolder(at);
                } else {
                    memory_.addFile(at);
                }
                // Wine gives code page 932 names short names too.
                if (static_cast<unsigned char>(entry.ansiName[0]) >= 0x80) memory_.setShortName(at, shortName);
                realPaths_[memory_.entryId(at)] = entry.realPath;
            }
        }
        for (int i = 0; i < crowdSize; ++i) {
            char shortName[16];
            std::snprintf(shortName, sizeof shortName, "K~%05d.TXT", int((i * 7919LL) % 15000));
            memory_.addForeignEntry(folder + "\\crowd", crowdName(i), shortName, false);
        }
        return folder;
    }

    std::vector<RealEntry> realEntriesBelow(const std::string& folder) override {
        std::vector<RealEntry> entries;
        for (const MemoryPlatform::RealEntry& entry : memory_.realEntriesBelow(folder)) {
            auto real = realPaths_.find(entry.id);
            entries.push_back({real != realPaths_.end() ? real->second : entry.path, entry.shortName, entry.folder,
                               {7, entry.id}});
        }
        return entries;
    }

    bool entryReachedBy(const std::string& path, EntryIdentity& identity) override {
        uint64_t id = memory_.entryId(path);
        identity = {7, id};
        return id != 0;
    }

    // The in-memory platform has no wildcards: a text finds the one entry it names.
    int entriesFoundBy(const std::string& searchText) override { return memory_.exists(searchText) ? 1 : 0; }

    std::vector<std::string> debugLines() override { return memory_.debugLines; }

private:
    // The table's folders on the way to an entry, as ANSI paths reach them.
    std::string ansiPathOf(const std::string& realPath) {
        for (const ForeignName& entry : foreignNames) {
            if (realPath != entry.realPath) continue;
            if (entry.ansiName) return entry.ansiName;
            int number = int(&entry - foreignNames) + 1;
            return "S" + std::to_string(number) + "~1";
        }
        return realPath;
    }

    MemoryPlatform memory_;
    // The real names of the entries that the code page holds, which the platform knows by their
    // ANSI spelling.
    std::map<uint64_t, std::string> realPaths_;
    std::string root_ = "C:\\Temp\\world";
};

}  // namespace

std::unique_ptr<PlatformWorld> makeMemoryWorld() { return std::make_unique<MemoryWorld>(); }
