// The one place that includes <windows.h> for the console launcher: ANSI API only, nothing
// defines UNICODE.
#pragma once

#ifdef UNICODE
#error "kestrun uses the ANSI API; UNICODE must not be defined"
#endif

#include <windows.h>
#include <shlwapi.h>
