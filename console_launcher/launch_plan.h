// What kestrun makes of its command line: the argument text, the folder to run it in and the
// console command, decided by the platform's own path functions.
#pragma once

#include <cstdint>

#include "common/text_limits.h"

// The console command is this followed by the argument text, so at most maxArgumentTextLength
// characters of an argument text fit into it.
constexpr char consolePrefix[] = "cmd.exe /k ";
constexpr uint32_t maxArgumentTextLength = maxTextLength - (sizeof consolePrefix - 1);

enum class PlanResult {
    ready,
    noArguments,
    commandLineTooLong,
    argumentTextTooLong,
};

// The plan for one start. argumentText points into commandLine, so a plan is never copied.
struct LaunchPlan {
    char commandLine[textBufferSize];
    const char* argumentText = nullptr;
    char folder[textBufferSize];
    char consoleCommand[textBufferSize];

    LaunchPlan() = default;
    LaunchPlan(const LaunchPlan&) = delete;
    LaunchPlan& operator=(const LaunchPlan&) = delete;
};

// Makes the plan for the process command line commandLine. The argument text is what follows
// the first blank outside double quotes (PathGetArgsA); the folder is that text with one pair of
// enclosing quotes removed (PathUnquoteSpacesA) and its last path component cut off
// (PathRemoveFileSpecA); the console command is "cmd.exe /k " and the unchanged argument text.
// Answers ready when all of them are set; noArguments when the argument text is empty; and
// commandLineTooLong or argumentTextTooLong, with nothing planned, when a text would not fit its
// buffer, because a command that is cut short would run something else than was asked.
PlanResult makeLaunchPlan(const char* commandLine, LaunchPlan& plan);
