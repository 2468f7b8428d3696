// The NT layer's calls that the Win32 layer (and the benchmark's walkers) make, with the types
// they take written as ntdll defines them. They are asked for by name from ntdll, which every
// process has loaded, so that the programs import no library more; a call that ntdll lacks is
// none, and its callers fall back on the Win32 functions.
#pragma once

#include "common/windows_header.h"

namespace nt {

struct UnicodeString {
    USHORT length;
    USHORT maximumLength;
    wchar_t* buffer;
};

struct ObjectAttributes {
    ULONG length;
    HANDLE rootDirectory;
    UnicodeString* objectName;
    ULONG attributes;
    void* securityDescriptor;
    void* securityQualityOfService;
};

struct NetworkOpenInformation {
    LONGLONG creationTime;
    LONGLONG lastAccessTime;
    LONGLONG lastWriteTime;
    LONGLONG changeTime;
    LONGLONG allocationSize;
    LONGLONG endOfFile;
    ULONG fileAttributes;
};

struct IoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};

// FILE_DIRECTORY_INFORMATION: the least record of a folder's entry that holds its name and its
// attributes.
struct DirectoryRecord {
    ULONG nextEntryOffset;
    ULONG fileIndex;
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    LARGE_INTEGER endOfFile;
    LARGE_INTEGER allocationSize;
    ULONG fileAttributes;
    ULONG fileNameLength;
    wchar_t fileName[1];
};

constexpr ULONG objectCaseInsensitive = 0x40;
constexpr ULONG fileDirectoryFile = 0x1;
constexpr ULONG fileSynchronousIoNonalert = 0x20;
constexpr ULONG fileOpenForBackupIntent = 0x4000;
constexpr int fileDirectoryInformation = 1;
constexpr LONG statusNoMoreFiles = LONG(0x80000006);

// A folder opened to list its entries, shared so that others may change it meanwhile.
constexpr ACCESS_MASK listFolderAccess = FILE_LIST_DIRECTORY | SYNCHRONIZE;
constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG openFolderOptions = fileDirectoryFile | fileSynchronousIoNonalert | fileOpenForBackupIntent;

using QueryFullAttributesFileCall = LONG(WINAPI*)(ObjectAttributes*, NetworkOpenInformation*);
using OpenFileCall = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, ObjectAttributes*, IoStatus*, ULONG, ULONG);
using QueryDirectoryFileCall = LONG(WINAPI*)(HANDLE, HANDLE, void*, void*, IoStatus*, void*, ULONG, int, BOOLEAN,
                                             UnicodeString*, BOOLEAN);
using CloseCall = LONG(WINAPI*)(HANDLE);

template <typename Call>
Call ntdllCall(const char* name) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll ? reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name))) : nullptr;
}

inline const QueryFullAttributesFileCall queryFullAttributesFile =
    ntdllCall<QueryFullAttributesFileCall>("NtQueryFullAttributesFile");
inline const OpenFileCall openFile = ntdllCall<OpenFileCall>("NtOpenFile");
inline const QueryDirectoryFileCall queryDirectoryFile = ntdllCall<QueryDirectoryFileCall>("NtQueryDirectoryFile");
inline const CloseCall close = ntdllCall<CloseCall>("NtClose");

}  // namespace nt
