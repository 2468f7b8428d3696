// The read-only platform of the check of the rules.
#include "scanner/core/read_only_platform.h"

#include <cstdlib>
#include <cstring>

#include "scanner/core/rule_check.h"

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

void ReadOnlyPlatform::endProcess(int exitCode) {
    inner_.endProcess(exitCode);
    // A platform whose end returns leaves no check to go back to.
    std::abort();
}
