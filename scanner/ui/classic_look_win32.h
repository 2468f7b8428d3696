// The progress dialog's controls in the classic look wherever the scanner runs, and the system
// libraries that the dialog loads by full path.
#pragma once

#include "common/windows_header.h"

// Loads the library of that file name ("comctl32.dll") from the system folder by its full path,
// and keeps it loaded. Libraries that are no known system library would otherwise be looked for
// beside the program first, where anyone who can write to mavrel's folder could plant one.
// nullptr when the system folder has none.
HMODULE loadSystemLibrary(const char* fileName);

// Takes control out of the visual theme, so that it draws itself classic, as Windows draws the
// controls of a program without a manifest. Where the system has no themes (no uxtheme) the
// controls are classic anyway, and nothing is done. 1 when the control is classic now.
int useClassicLook(HWND control);

// How many pixels the whole range of a classic progress bar fills: its client width less the
// pixel it leaves free on either side.
int classicBarSpan(HWND bar);
