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

// Runs a Unix program (a path such as "/bin/mkdir") with arguments, each passed whole. 1 when it
// ended with exit code 0.
int runUnix(const std::string& program, std::initializer_list<std::string> arguments);

// The Unix path that Wine maps a Windows path to; empty when there is none.
std::string unixPathOf(const std::string& windowsPath);

}  // namespace hostile
