// The report of the check: one line per rule line, then the merge.
#pragma once

#include <cstdint>

#include "rule_checker/core/check.h"
#include "rule_checker/core/line_writer.h"

// Answers the number of warnings, earlierWarnings (told before the report) among them.
uint32_t writeReport(Check& check, LineWriter& out, uint32_t earlierWarnings = 0);
