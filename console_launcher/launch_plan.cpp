// Derives kestrun's argument text, folder and console command with the platform's shlwapi.
#include "console_launcher/launch_plan.h"

#include "common/windows_header.h"

// Each check runs before the step that relies on it, so nothing is built from text that was cut
// short.
PlanResult makeLaunchPlan(const wchar_t* commandLine, LaunchPlan& plan) {
    // Cleared before the first return, so a refused plan still holds terminated, empty texts.
    plan.commandLine[0] = L'\0';
    plan.argumentText = plan.commandLine;
    plan.folder[0] = L'\0';
    plan.consoleCommand[0] = L'\0';
    if (uint32_t(lstrlenW(commandLine)) > maxTextLength) return PlanResult::commandLineTooLong;
    lstrcpynW(plan.commandLine, commandLine, textBufferSize);

    plan.argumentText = PathGetArgsW(plan.commandLine);
    uint32_t argumentLength = uint32_t(lstrlenW(plan.argumentText));
    if (argumentLength == 0) return PlanResult::noArguments;
    // With the 11 units of "cmd.exe /k ", 519 - 11 = 508 units still fit; 509 are refused.
    if (argumentLength > maxArgumentTextLength) return PlanResult::argumentTextTooLong;

    // The path functions edit in place, hence the copy. Quotes go first: "C:\a b\x.exe" in quotes
    // becomes C:\a b, where cutting first would leave the opening quote.
    lstrcpynW(plan.folder, plan.argumentText, textBufferSize);
    PathUnquoteSpacesW(plan.folder);
    PathRemoveFileSpecW(plan.folder);
    lstrcpyW(plan.consoleCommand, consolePrefix);
    lstrcatW(plan.consoleCommand, plan.argumentText);
    return PlanResult::ready;
}
