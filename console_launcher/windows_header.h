// The one place that includes <windows.h> for the console launcher. Nothing defines UNICODE:
// the launcher names the wide functions it uses, which carry its command through unchanged.
#pragma once

#ifdef UNICODE
#error "kestrun uses the ANSI API; UNICODE must not be defined"
#endif

#include <windows.h>
#include <shlwapi.h>
