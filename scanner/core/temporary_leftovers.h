// The temporary files that runs killed half-way leave behind: the new path list, the new listing
// cache and the new settings file each begin as a temporary file beside the file they replace,
// and a run that is ended before it removes or renames one cannot clean up after itself. A later
// run of the same program folder does, while it holds the run lock.
#pragma once

#include "scanner/core/platform.h"

// Whether a file name is one that createTemporaryBeside gives: "mvs", one to four hexadecimal
// digits and ".tmp", letter case aside ("mvs1a2b.tmp").
bool isOwnTemporaryName(const char* name);

// Removes from the program folder and from the folder of the path list every file with a name
// of ours that no process holds open, and tells each on the debug output. Only a run that holds
// the run lock may call it: no other run of this program folder is then writing its files.
void removeTemporaryLeftovers(Platform& platform, const char* programFolder, const char* pathListPath);
