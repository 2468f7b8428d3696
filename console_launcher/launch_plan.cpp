// Derives kestrun's argument text, folder and console command with the platform's shlwapi.
#include "console_launcher/launch_plan.h"

#include "common/windows_header.h"

PlanResult makeLaunchPlan(const char* commandLine, LaunchPlan& plan) {
    plan.commandLine[0] = '\0';
    plan.argumentText = plan.commandLine;
    plan.folder[0] = '\0';
    plan.consoleCommand[0] = '\0';
    if (uint32_t(lstrlenA(commandLine)) > maxTextLength) return PlanResult::commandLineTooLong;
    lstrcpynA(plan.commandLine, commandLine, textBufferSize);

    plan.argumentText = PathGetArgsA(plan.commandLine);
    uint32_t argumentLength = uint32_t(lstrlenA(plan.argumentText));
    if (argumentLength == 0) return PlanResult::noArguments;
    if (argumentLength > maxArgumentTextLength) return PlanResult::argumentTextTooLong;

    lstrcpynA(plan.folder, plan.argumentText, textBufferSize);
    PathUnquoteSpacesA(plan.folder);
    PathRemoveFileSpecA(plan.folder);
    wsprintfA(plan.consoleCommand, "%s%s", consolePrefix, plan.argumentText);
    return PlanResult::ready;
}
