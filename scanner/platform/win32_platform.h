// The scanner's platform services on Win32, with the ANSI functions of kernel32, user32,
// shlwapi and comctl32.
#pragma once

class Platform;

// The process's one Win32 platform.
Platform& win32Platform();

// Registers the common controls' progress bar class, which the progress dialog uses.
void prepareCommonControls();
