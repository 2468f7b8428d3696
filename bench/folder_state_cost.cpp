// Times what the listing cache reads of every folder before it decides: the Win32 layer's folder
// state (last-write time, change time and attributes through NtQueryFullAttributesFile) against
// the GetFileAttributesExA read it replaced, alternating in rounds on the same folders so that
// the machine's load falls on both alike.
//
//   folder_state_cost FOLDER COUNT ROUNDS    read the state of FOLDER and of each folder directly
//                                            inside it, COUNT reads a round each way; prints the
//                                            median microseconds per read of both and their ratio
// Exit code 0 when every read succeeded, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/seconds_win32.h"
#include "common/windows_header.h"
#include "scanner/core/platform.h"
#include "scanner/platform/win32_platform.h"

namespace {

std::vector<std::string> foldersOf(const std::string& folder) {
    std::vector<std::string> folders{folder};
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return folders;
    do {
        std::string name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
            folders.push_back(folder + "\\" + name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return folders;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: folder_state_cost FOLDER COUNT ROUNDS\n");
        return 1;
    }
    const std::vector<std::string> folders = foldersOf(argv[1]);
    const int count = std::atoi(argv[2]);
    const int rounds = std::atoi(argv[3]);
    Platform& platform = win32Platform();
    bool allRead = true;
    std::vector<double> attributes, states;
    for (int round = 0; round <= rounds; ++round) {
        double start = seconds();
        for (int i = 0; i < count; ++i) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            allRead = GetFileAttributesExA(folders[i % folders.size()].c_str(), GetFileExInfoStandard, &data) && allRead;
        }
        double middle = seconds();
        for (int i = 0; i < count; ++i) {
            FolderState state;
            allRead = platform.folderState(folders[i % folders.size()].c_str(), state) && state.changeTime && allRead;
        }
        double end = seconds();
        // Round 0 warms up and is not counted.
        if (round == 0) continue;
        attributes.push_back((middle - start) * 1e6 / count);
        states.push_back((end - middle) * 1e6 / count);
    }
    double a = median(attributes), s = median(states);
    std::printf("%zu folders, %d reads a round, %d rounds: GetFileAttributesExA %.2f us, folderState %.2f us, ratio %.2f\n",
                folders.size(), count, rounds, a, s, s / a);
    return allRead ? 0 : 1;
}
