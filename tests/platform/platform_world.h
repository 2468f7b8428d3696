// A world to run the platform contract in: a platform under test, rooted in a fresh folder, with
// a way to lay out folders and files and read them back that does not go through that platform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/common/real_entry.h"

class Platform;

class PlatformWorld {
public:
    virtual ~PlatformWorld() = default;

    virtual Platform& platform() = 0;
    // A full path without a trailing "\" to a folder that is empty when the test starts. It is
    // not a drive root, so its listings hold "." and "..".
    virtual const std::string& root() = 0;

    // Paths are full paths; the folder that holds them exists already.
    virtual void makeFolder(const std::string& path) = 0;
    virtual void makeFile(const std::string& path, const std::string& bytes) = 0;
    // A link at path that leads to the folder target.
    virtual bool makeFolderLink(const std::string& path, const std::string& target) = 0;
    // The bytes of the file at path; false when there is no file there that can be read.
    virtual bool readFile(const std::string& path, std::string& bytes) = 0;
    // Moves or renames a file or folder; removes a file or an empty folder.
    virtual bool renameEntry(const std::string& from, const std::string& to) = 0;
    virtual bool removeEntry(const std::string& path) = 0;
    // Sets a folder's last-write time, as a program may, in the steps of FolderState.
    virtual bool setFolderTime(const std::string& path, uint64_t lastWriteTime) = 0;
    // Lets time pass until a change made now gets a later time than one made before.
    virtual void passTime() = 0;

    // The fixture of foreign_names.h, laid out once for every test that asks: its folder as an
    // ANSI full path, empty when it is missing. It is only read.
    virtual std::string foreignNamesFolder() = 0;
    // Every entry below a folder as it really is, found without the ANSI code page.
    virtual std::vector<RealEntry> realEntriesBelow(const std::string& folder) = 0;
    // The entry an ANSI path leads to where later calls meet it (the existence test, opening
    // it); false when it leads to none.
    virtual bool entryReachedBy(const std::string& path, EntryIdentity& identity) = 0;
    // How many entries a directory search finds for an ANSI text that names one entry.
    virtual int entriesFoundBy(const std::string& searchText) = 0;
    // What the platform wrote to the debug output since the world was made.
    virtual std::vector<std::string> debugLines() = 0;
};

// How a test suite gets a fresh world, and the name its instantiation carries.
struct WorldMaker {
    const char* name;
    std::unique_ptr<PlatformWorld> (*make)();
};

std::unique_ptr<PlatformWorld> makeMemoryWorld();
#ifdef _WIN32
std::unique_ptr<PlatformWorld> makeWin32World();
#endif
