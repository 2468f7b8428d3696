// The verdicts of the check: whether a path is listed, the line that decides, and why.
#pragma once

#include "rule_checker/core/check.h"
#include "rule_checker/core/check_console.h"
#include "rule_checker/core/line_writer.h"

// indexForVerdicts once, then one line per path; writeVerdict answers whether the path is listed.
void indexForVerdicts(Check& check);
bool writeVerdict(Check& check, LineWriter& out, const CheckArgument& argument);
