// The scanner's platform services on Win32, with the ANSI functions of kernel32, user32 and
// shlwapi, and the wide ones where an ANSI function would hand over a name that names something
// else (directory searches, the command line, the program's folder).
#pragma once

class Platform;

// The process's one Win32 platform.
Platform& win32Platform();

// Restricts where libraries are looked for to the system folder, where the system allows it;
// otherwise takes the current directory out of the search. Called first thing at start, before
// anything can load a library.
void restrictLibrarySearch();
