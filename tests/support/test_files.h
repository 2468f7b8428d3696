// File fixtures for end-to-end tests: fresh folders, files with exact bytes, built programs
// placed where a test needs them.
#pragma once

#include <string>
#include <vector>

namespace files {

// path and name joined with one "\".
std::string join(const std::string& path, const std::string& name);

// The full path of a program built into the folder of the running test program.
std::string builtProgram(const std::string& fileName);

// A new, empty folder for one test, named name below the system's temporary folder; what an
// earlier run left there is removed first. 1 and its full path when it is ready.
int makeFreshFolder(const std::string& name, std::string& folder);

// Creates the folder path, whose parent must exist. 1 when it exists afterwards.
int makeFolder(const std::string& path);

// Writes bytes as the whole content of the file path, replacing it. 1 when all were written.
int writeFile(const std::string& path, const std::string& bytes);

// Reads the whole file path while others may go on writing it. 1 and its bytes when it was read.
int readFile(const std::string& path, std::string& bytes);

// Whether a file or folder path exists.
int exists(const std::string& path);
// 1 when a folder (or a link to one) is at path.
int isFolder(const std::string& path);

// Places the program file programPath into folder as fileName, as a hard link where the file
// system allows one and as a copy otherwise. 1 when it is there.
int placeProgram(const std::string& programPath, const std::string& folder, const std::string& fileName);

// The names of the entries of folder, without "." and "..", in byte order.
std::vector<std::string> listFolder(const std::string& folder);

// Removes a file or a folder and everything below it; links are removed, not what they lead to.
// Trees deeper than the ANSI functions reach go from the Unix side. 1 when path is gone.
int removeTree(const std::string& path);

// Unix-side fixtures that Win32 cannot make under Wine.
// A text in single quotes for the Unix shell.
std::string shellQuoted(const std::string& text);
// Runs command with the Unix shell and waits until it has ended, at most timeoutMs. 1 when it
// ended in time with exit code 0.
int runUnixCommand(const std::string& command, unsigned long timeoutMs = 30000);
// The Unix path that Wine maps a Windows path to; empty when there is none.
std::string unixPathOf(const std::string& windowsPath);
// A symbolic link to the folder targetPath at linkPath. 1 once Windows sees the link.
int makeFolderSymlink(const std::string& linkPath, const std::string& targetPath);
// A symbolic link at the Unix path unixLink to the folder windowsTarget. 1 when ln ran.
int makeUnixSymlink(const std::string& unixLink, const std::string& windowsTarget);
// Removes a link to a folder, not what it leads to. 1 once it is gone.
int removeFolderLink(const std::string& path);

}  // namespace files
