// The scanner's platform services on Win32, with the ANSI functions of kernel32, user32 and
// shlwapi, and the wide ones where an ANSI function would hand over a name that names something
// else (directory searches, the command line, the program's folder). The common controls are
// loaded from the system folder when the dialog needs them.
#pragma once

class Platform;

// The process's one Win32 platform.
Platform& win32Platform();

// Restricts where libraries are looked for to the system folder, where the system allows it;
// otherwise takes the current directory out of the search. Called first thing at start, before
// anything can load a library.
void restrictLibrarySearch();

// Loads the common controls from the system folder by full path and registers their progress bar
// class, which the progress dialog uses. 1 when the class is there.
int prepareCommonControls();
