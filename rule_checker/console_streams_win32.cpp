// The check's standard streams on Win32.
#include "rule_checker/console_streams_win32.h"

#include "common/windows_header.h"
#include "rule_checker/core/check_console.h"

namespace {

// GetConsoleMode succeeds only on a console handle, so a file or a pipe answers false here, as
// does a stream the process does not have.
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Repeats until everything is out, because one WriteFile may take less than it was given. A write
// that takes nothing counts as a failure; otherwise the loop would never end.
bool writeBytes(HANDLE handle, const char* bytes, size_t size) {
    while (size > 0) {
        DWORD part = size > 0x10000000 ? 0x10000000 : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, part, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// Code page bytes to a console as UTF-16. Bytes that are no valid text of the code page have no
// exact wide form; they go to the console as bytes, as a file would get them.
bool writeToConsole(HANDLE handle, const char* bytes, size_t size) {
    if (size == 0) return true;
    // MultiByteToWideChar counts in int, so a larger size would turn negative in the cast below.
    if (size > 0x7FFFFFFF) return false;
    // This call only measures: it gives the number of UTF-16 units, or 0 when the flag makes it
    // reject invalid bytes.
    int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, int(size), nullptr, 0);
    if (units <= 0) return writeBytes(handle, bytes, size);
    auto* wide = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, size_t(units) * sizeof(wchar_t)));
    if (!wide) return false;
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, int(size), wide, units);
    bool complete = true;
    // A failed piece ends the loop rather than the function, so the buffer is freed either way.
    for (int done = 0; done < units && complete;) {
        // The console takes large writes in pieces.
        DWORD part = units - done > 8192 ? 8192 : DWORD(units - done);
        DWORD written = 0;
        complete = WriteConsoleW(handle, wide + done, part, &written, nullptr) && written > 0;
        done += int(written);
    }
    HeapFree(GetProcessHeap(), 0, wide);
    return complete;
}

class Win32CheckConsole final : public CheckConsole {
public:
    Win32CheckConsole()
        : out_(GetStdHandle(STD_OUTPUT_HANDLE)),
          error_(GetStdHandle(STD_ERROR_HANDLE)),
          input_(GetStdHandle(STD_INPUT_HANDLE)),
          outIsConsole_(isConsole(out_)),
          errorIsConsole_(isConsole(error_)) {}

    // 1 when all bytes were taken, 0 when not.
    int writeOut(const char* bytes, size_t size) override {
        return outIsConsole_ ? writeToConsole(out_, bytes, size) : writeBytes(out_, bytes, size);
    }
    void writeError(const char* bytes, size_t size) override {
        if (errorIsConsole_) {
            writeToConsole(error_, bytes, size);
        } else {
            writeBytes(error_, bytes, size);
        }
    }
    // 0 stands for the end of the input and for a failed read alike; a caller cannot tell them
    // apart.
    uint32_t readInput(char* buffer, uint32_t size) override {
        DWORD got = 0;
        if (!ReadFile(input_, buffer, size, &got, nullptr)) return 0;
        return got;
    }

private:
    // Members are initialised in the order declared here, so the handles must stay above the flags
    // that are computed from them.
    HANDLE out_;
    HANDLE error_;
    HANDLE input_;
    bool outIsConsole_;
    bool errorIsConsole_;
};

}  // namespace

// Built on the first call, which fetches the handles and tests them once; later calls give the
// same object.
CheckConsole& win32CheckConsole() {
    static Win32CheckConsole console;
    return console;
}
