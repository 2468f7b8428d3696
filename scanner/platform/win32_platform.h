// The scanner's platform services on Win32, with the ANSI functions of kernel32, user32 and
// shlwapi.
#pragma once

class Platform;

// The process's one Win32 platform.
Platform& win32Platform();
