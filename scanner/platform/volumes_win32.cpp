// Volumes and the identity of entries on Win32.
#include "scanner/platform/volumes_win32.h"

#include "scanner/platform/nt_paths_win32.h"

namespace {

// Asking the volume costs more than a millisecond under Wine, and every scan spec asks; the last
// volume's answer is kept.
struct LastVolume {
    bool known = false;
    wchar_t root[win32::systemPathSize] = {};
    VolumeFacts facts;
};

LastVolume lastVolume;

}  // namespace

namespace win32 {

int volumeFactsOf(const char* path, VolumeFacts& facts) {
    // The root of the volume that holds the path: a drive root, a share, or a folder where a
    // volume is mounted; behind "\\?\" when the path is long.
    SystemPath system;
    wchar_t root[systemPathSize];
    if (!systemPathOf(path, system) || !GetVolumePathNameW(system.text, root, systemPathSize)) return 0;
    if (lastVolume.known && lstrcmpiW(root, lastVolume.root) == 0) {
        facts = lastVolume.facts;
        return 1;
    }
    DWORD serial = 0;
    wchar_t fileSystem[MAX_PATH + 1];
    if (!GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, fileSystem, MAX_PATH + 1)) return 0;
    facts.serial = serial;
    facts.remote = GetDriveTypeW(root) == DRIVE_REMOTE;
    // File system names are ASCII ("NTFS", "FAT32"); a longer one is cut, as lstrcpynA would.
    uint32_t i = 0;
    for (; fileSystem[i] && fileSystem[i] < 0x80 && i + 1 < sizeof facts.fileSystem; ++i)
        facts.fileSystem[i] = char(fileSystem[i]);
    facts.fileSystem[i] = '\0';
    lstrcpynW(lastVolume.root, root, systemPathSize);
    lastVolume.facts = facts;
    lastVolume.known = true;
    return 1;
}

int folderIdentityOf(const char* path, FolderIdentity& identity) {
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links to the folder they lead to.
    SystemPath system;
    if (!systemPathOf(path, system)) return 0;
    HANDLE folder = openForAttributesW(system.text);
    if (folder == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(folder, &info);
    CloseHandle(folder);
    // Backup semantics open files as well as folders; a file leads to no folder.
    if (!ok || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 1;
}

HANDLE openForAttributesW(const wchar_t* path) {
    return CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool sameEntry(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && GetFileInformationByHandle(a, &first) &&
                GetFileInformationByHandle(b, &second) &&
                first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    return same;
}

}  // namespace win32
