// The entry of kestrun.exe: plans the start from the command line and shows the usage, refuses a
// command too long to run unchanged, or starts the console.
#include "console_launcher/launch_plan.h"
#include "console_launcher/run_console.h"
#include "console_launcher/windows_header.h"

namespace {

const char caption[] = "kestrun 0.01";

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
        MessageBoxA(nullptr, "The command line is longer than 519 characters. Nothing was started.", caption,
                    MB_OK | MB_ICONERROR);
        break;
    case PlanResult::argumentTextTooLong:
        MessageBoxA(nullptr,
                    "The command is longer than the 508 characters that fit behind \"cmd.exe /k \". Nothing was "
                    "started.",
                    caption, MB_OK | MB_ICONERROR);
        break;
    }
    return 0;
}
