// What the hostile-input tests share: how a case is judged and counted for the reliability
// table, and Unix-side fixtures (deep trees, links, names) that Win32 cannot make.
#pragma once

#include <string>

#include "tests/e2e/scanner_folder.h"

namespace hostile {

enum class Verdict { oldKept, newComplete, lost };

// A case ends in the documented way when the scanner ended in time with one of the exit codes
// expected of it, and the list is either the old one byte for byte (or still missing) or exactly
// the complete new one.
Verdict judge(const ScanResult& result, std::initializer_list<DWORD> exitCodes, const std::string& oldBytes,
              const std::string& nowBytes, const std::string& completeNew);

// Counts the running test as one case of kind for the reliability table, with its verdict.
void count(const std::string& kind, Verdict verdict);

// A text in single quotes for the Unix shell.
std::string shellQuoted(const std::string& text);

// Runs a command of the Unix shell and waits until it has ended. 1 when it did in time; what it
// did is for the caller to look at.
int runShell(const std::string& command);

// Removes a folder and everything below it from the Unix side, where paths of any length can be
// removed. 1 when it is gone.
int removeTree(const std::string& windowsPath);

}  // namespace hostile
