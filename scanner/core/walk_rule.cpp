// The rule of what a scan looks at and which folders a tree walk goes into.
#include "scanner/core/walk_rule.h"

bool walkEntersFolder(Platform& platform, const StringList& skipFolders, const char* path, uint32_t attributes,
                      uint32_t& skip) {
    skip = noSkipFolder;
    if (!(attributes & attributeDirectory)) return false;
    for (uint32_t i = 0; i < skipFolders.count; ++i) {
        if (platform.compareNoCase(skipFolders.items[i], path) == 0) {
            skip = i;
            return false;
        }
    }
    return true;
}
