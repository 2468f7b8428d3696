// The one place that includes <windows.h> for test-side code: ANSI API only, nothing defines UNICODE.
#pragma once

#ifdef UNICODE
#error "the test tools use the ANSI API; UNICODE must not be defined"
#endif

#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <tlhelp32.h>
