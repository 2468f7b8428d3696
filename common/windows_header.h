// The one place that includes <windows.h> for our code, the programs' and the tests': ANSI API
// only, nothing defines UNICODE. The portable core never includes it.
#pragma once

#ifdef UNICODE
#error "the programs use the ANSI API; UNICODE must not be defined"
#endif

#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>
