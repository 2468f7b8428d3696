// The contract's world over the in-memory platform that the core's unit tests use.
#include <string>

#include "tests/core/memory_platform.h"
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
    void passTime() override { memory_.advanceSeconds(1); }

private:
    MemoryPlatform memory_;
    std::string root_ = "C:\\Temp\\world";
};

}  // namespace

std::unique_ptr<PlatformWorld> makeMemoryWorld() { return std::make_unique<MemoryWorld>(); }
