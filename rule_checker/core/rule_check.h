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

// The whole check of one command line. Options may come in any order; an argument that is not
// an option is a path to ask about, and every argument after "--" is a path. run is fresh.
int runCheck(ScanRun& run, Platform& platform, CheckConsole& console, const CheckCommandLine& commandLine);
