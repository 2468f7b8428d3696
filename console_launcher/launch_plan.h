// What kestrun makes of its command line: the argument text, the folder to run it in and the
// console command, decided by the platform's own path functions on the wide command line.
#pragma once

#include <cstdint>

// The launcher's texts keep the text limits that all three programs share, counted in UTF-16 units.
#include "common/text_limits.h"

// The console command is this followed by the argument text, so at most maxArgumentTextLength
// units of an argument text fit into it.
constexpr wchar_t consolePrefix[] = L"cmd.exe /k ";
constexpr uint32_t maxArgumentTextLength = maxTextLength - (sizeof consolePrefix / sizeof consolePrefix[0] - 1);

enum class PlanResult {
    ready,
    noArguments,
    commandLineTooLong,
    argumentTextTooLong,
};

// The plan for one start. argumentText points into commandLine, so a plan is never copied.
// The texts are UTF-16: the ANSI command line would spell what the code page lacks with best-fit
// letters, "?" and, for "¥", the separator "\", and so run a path other than the one given.
struct LaunchPlan {
    wchar_t commandLine[textBufferSize];
    const wchar_t* argumentText = nullptr;
    wchar_t folder[textBufferSize];
    wchar_t consoleCommand[textBufferSize];

    LaunchPlan() = default;
    LaunchPlan(const LaunchPlan&) = delete;
    LaunchPlan& operator=(const LaunchPlan&) = delete;
};

// Makes the plan for the process command line commandLine. The argument text is what follows
// the first blank outside double quotes (PathGetArgsW); the folder is that text with one pair of
// enclosing quotes removed (PathUnquoteSpacesW) and its last path component cut off
// (PathRemoveFileSpecW); the console command is "cmd.exe /k " and the unchanged argument text.
// Answers ready when all of them are set; noArguments when the argument text is empty; and
// commandLineTooLong or argumentTextTooLong, with nothing planned, when a text would not fit its
// buffer, because a command that is cut short would run something else than was asked.
PlanResult makeLaunchPlan(const wchar_t* commandLine, LaunchPlan& plan);
