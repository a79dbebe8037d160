#include "platform/win32.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The folder of the running program, through every symbolic link (a link
// to it elsewhere, such as the screen-saver hack's, still finds its data).
std::string programFolder() {
    char resolved[PATH_MAX];
    if (realpath("/proc/self/exe", resolved) == nullptr) return std::string();
    std::string folder = resolved;
    const size_t slash = folder.rfind('/');
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// base joined with a relative way, its "x/.." steps taken by name.
std::string joinFolder(std::string base, const std::string& way) {
    size_t at = 0;
    while (at < way.size()) {
        size_t end = way.find('/', at);
        if (end == std::string::npos) end = way.size();
        const std::string step = way.substr(at, end - at);
        if (step == "..") {
            const size_t slash = base.rfind('/');
            base = slash == 0 || slash == std::string::npos ? "/" : base.substr(0, slash);
        } else if (!step.empty() && step != ".") {
            base += base == "/" ? step : "/" + step;
        }
        at = end + 1;
    }
    return base;
}

// A program of the build tree has the build's marker beside it, naming the
// way to the data that build generated.
bool buildTreeData(const std::string& folder, std::string& data) {
    std::ifstream marker(folder + "/veltrane-build-tree");
    std::string way;
    if (!marker || !std::getline(marker, way) || way.empty() || way[0] == '/') return false;
    data = joinFolder(folder, way);
    return true;
}

}  // namespace

// The saver's data folder stands in for the Windows directory: the variable
// VELTRANE_DATA_DIR, else the build tree's data for a program that runs from
// it, else the installed data beside the program's own folder.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const char* chosen = std::getenv("VELTRANE_DATA_DIR");
    std::string folder;
    if (chosen != nullptr && chosen[0] != '\0') {
        folder = chosen;
    } else {
        const std::string programs = programFolder();
        if (programs.empty()) {
            OutputDebugStringA("GetWindowsDirectoryA: the program's own folder is unknown; set VELTRANE_DATA_DIR\n");
            folder = ".";
        } else if (!buildTreeData(programs, folder)) {
            folder = joinFolder(programs, VELTRANE_DATA_FROM_PROGRAMS);
        }
    }
    // As on Windows, the folder has no trailing separator unless it is the root.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (buffer == nullptr || folder.size() + 1 > size) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "GetWindowsDirectoryA: data folder name of %zu characters does not fit in %u\n",
                      folder.size(), size);
        OutputDebugStringA(message);
        return 0;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}
