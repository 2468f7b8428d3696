// The check of the rules (mavrelScanCheck): what a run of mavrelScan would list and why a path is
// or is not listed, answered from that run's own pipeline, with nothing changed.
//
// The check runs the scanner's pipeline (run_pipeline.h) over a platform that refuses every
// change (read_only_platform.h), with an observer of the scan that records which rule line each
// path comes from. Its answers therefore cannot drift from what mavrelScan does.
#pragma once

#include <cstdint>

#include "rule_checker/core/check_console.h"
#include "scanner/core/platform.h"
#include "scanner/core/scan_run.h"

// The whole check: the arguments behind the program name, as the command line gives them.
// "--rules" takes the rest of the command line's own text (platform.commandLineArguments) behind
// it and one blank, byte for byte, as mavrelScan takes its rule text. run is fresh.
int runCheck(ScanRun& run, Platform& platform, CheckConsole& console, const CheckArgument* arguments,
             uint32_t argumentCount);

// The rule text behind "--rules" in a command line's argument text, or nullptr when no argument
// is "--rules". Quotes are honoured in finding it, as the command line splits arguments.
const char* rulesTextOf(const char* argumentText);
