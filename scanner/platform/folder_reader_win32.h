// Whole-folder reads and the helper threads that make them ahead of a tree walk, on Win32.
#pragma once

#include <cstdint>

#include "scanner/core/platform.h"

// Reads the folder that searchText names whole, with the names the directory search gives.
FolderRead readWholeFolder(const char* searchText, FolderEntries& into);

// The processors the process may run on, from its affinity mask.
uint32_t processorsOfProcess();

HelperToken startHelperThread(HelperWork work, void* context);
void joinHelperThread(HelperToken helper);

GuardToken makeWin32Guard();
void dropWin32Guard(GuardToken guard);
void enterWin32Guard(GuardToken guard);
void leaveWin32Guard(GuardToken guard);
void waitInWin32Guard(GuardToken guard);
void wakeAllInWin32Guard(GuardToken guard);
