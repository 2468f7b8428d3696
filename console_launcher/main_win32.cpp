// The entry of kestrun.exe: plans the start from the command line and shows the usage, refuses a
// command too long to run unchanged, or starts the console.
#include "common/system_error_text.h"
#include "common/windows_header.h"
#include "console_launcher/launch_plan.h"
#include "console_launcher/run_console.h"

namespace {

// The version comes from the build, which writes it into the version resource too.
const char caption[] = "kestrun " KESTRUN_VERSION;

// Exit codes: 0 after a start, the usage box or a refusal; 1 when the console could not be started.
constexpr int exitStarted = 0;
constexpr int exitNotStarted = 1;

// A refusal names the limit that the command broke, formatted from the limits themselves.
void refuse(const char* format, uint32_t limit) {
    char text[256];
    wsprintfA(text, format, unsigned(limit), consolePrefix);
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

// Names what could not be started and gives the system's reason for it.
void showStartFailure(const StartFailure& failure) {
    char reason[1024];
    systemErrorText(failure.error, reason, sizeof reason);
    // The box only shows the path, so the code page's spelling will do: the system folder's
    // name is one the system can spell.
    char program[MAX_PATH * 2];
    if (!WideCharToMultiByte(CP_ACP, 0, failure.program, -1, program, sizeof program, nullptr, nullptr)) {
        program[0] = '\0';
    }
    char text[1024];
    wnsprintfA(text, sizeof text, "The console could not be started: %s\n%s", program, reason);
    // The system's messages end with a line end, which a box would show as an empty line.
    for (int end = lstrlenA(text); end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'); --end) {
        text[end - 1] = '\0';
    }
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    static LaunchPlan plan;
    switch (makeLaunchPlan(GetCommandLineW(), plan)) {
    case PlanResult::ready: {
        StartFailure failure;
        if (runConsoleCommand(plan, failure)) break;
        showStartFailure(failure);
        return exitNotStarted;
    }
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
    return exitStarted;
}
