// The entry of kestrun.exe: plans the start from the command line and shows the usage, refuses a
// command too long to run unchanged, or starts the console.
#include "common/windows_header.h"
#include "console_launcher/launch_plan.h"
#include "console_launcher/run_console.h"

namespace {

const char caption[] = "kestrun 0.01";

// A refusal names the limit that the command broke, formatted from the limits themselves.
void refuse(const char* format, uint32_t limit) {
    char text[256];
    wsprintfA(text, format, unsigned(limit), consolePrefix);
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    static LaunchPlan plan;
    switch (makeLaunchPlan(GetCommandLineW(), plan)) {
    case PlanResult::ready:
        runConsoleCommand(plan);
        break;
    case PlanResult::noArguments:
        MessageBoxA(nullptr, "kestrun.exe foo.exe", caption, MB_OK);
        break;
    case PlanResult::commandLineTooLong:
        refuse("The command line is longer than %u characters. Nothing was started.", maxTextLength);
        break;
    case PlanResult::argumentTextTooLong:
        refuse("The command is longer than the %u characters that fit behind \"%ls\". Nothing was started.",
               maxArgumentTextLength);
        break;
    }
    return 0;
}
