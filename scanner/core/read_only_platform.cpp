// The read-only platform of the check of the rules.
#include "scanner/core/read_only_platform.h"

#include <cstdlib>
#include <cstring>

#include "scanner/core/rule_check.h"

namespace {

// How the folder listings begin the line they give for an entry whose name they left out.
constexpr char leftOutNotice[] = "mavrelScan: an entry of ";

}  // namespace

void ReadOnlyPlatform::showMessageBox(const char* text, const char*, MessageIcon) {
    console_.writeError("mavrelScanCheck: ");
    // The stages' messages end their lines with LF alone; standard error gets CR LF.
    for (const char* line = text;;) {
        const char* end = std::strchr(line, '\n');
        if (!end) {
            console_.writeError(line);
            break;
        }
        console_.writeError(line, size_t(end - line));
        console_.writeError("\r\n");
        line = end + 1;
    }
    console_.writeError("\r\n");
}

void ReadOnlyPlatform::debugOutput(const char* text) {
    if (std::strncmp(text, leftOutNotice, sizeof leftOutNotice - 1) == 0) ++leftOutEntries;
    inner_.debugOutput(text);
}

void ReadOnlyPlatform::endProcess(int exitCode) {
    inner_.endProcess(exitCode);
    // A platform whose end returns leaves no check to go back to.
    std::abort();
}
