// What the hostile-input tests share: how a case is judged and counted for the reliability
// table.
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

}  // namespace hostile
