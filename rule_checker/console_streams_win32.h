// The check's standard streams on Win32: a console gets text through WriteConsoleW after an exact
// conversion from the code page, so that Japanese names show as they are; a file or a pipe gets
// the bytes unchanged.
#pragma once

class CheckConsole;

// The process's standard streams, as they were when the process started.
CheckConsole& win32CheckConsole();
