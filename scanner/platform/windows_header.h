// The one place that includes <windows.h> for our code: ANSI API only, nothing defines UNICODE.
#pragma once

#ifdef UNICODE
#error "the programs use the ANSI API; UNICODE must not be defined"
#endif

#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>
