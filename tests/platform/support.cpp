/*
 * Gives the host layer's tests hooks into debug output and file descriptor 2, throwaway folders
 * and small file helpers. Debug texts go through one hook into one list shared by the process, so
 * only one DebugCapture may live at a time: starting another empties the list, and ending either
 * removes the hook. The stderr capture swaps descriptor 2 for a temporary file and puts it back in
 * finish or, failing that, in the destructor.
 */
#include "tests/platform/support.h"

#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::vector<std::string> captured;
void captureText(const char* text) { captured.emplace_back(text); }

// A nonzero result stops nftw, so the first entry that can't be removed ends the walk.
int removeEntry(const char* path, const struct stat*, int, FTW*) { return std::remove(path); }
}  // namespace

DebugCapture::DebugCapture() {
    captured.clear();
    debugOutputSetHook(captureText);
}
DebugCapture::~DebugCapture() { debugOutputSetHook(nullptr); }
std::string DebugCapture::all() const {
    std::string text;
    for (const std::string& part : captured) text += part;
    return text;
}
bool DebugCapture::contains(const std::string& part) const { return all().find(part) != std::string::npos; }
void DebugCapture::clear() { captured.clear(); }

ScratchFolder::ScratchFolder() {
    char name[] = "/tmp/veltrane-platform-XXXXXX";
    if (mkdtemp(name) != nullptr) folder = name;
}
ScratchFolder::~ScratchFolder() {
    // FTW_DEPTH visits contents before their folder, which must be empty to be removed; FTW_PHYS
    // keeps the walk from following links out of it.
    if (!folder.empty()) nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

StderrCapture::StderrCapture() {
    char name[] = "/tmp/veltrane-stderr-XXXXXX";
    file = mkstemp(name);
    // The open descriptor keeps the nameless file alive until it is closed.
    unlink(name);
    std::fflush(stderr);
    saved = dup(2);
    dup2(file, 2);
}
StderrCapture::~StderrCapture() { finish(); }
std::string StderrCapture::finish() {
    // A second call, such as the destructor's after an explicit finish, ends here.
    if (saved < 0) return std::string();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    saved = -1;
    std::string text;
    lseek(file, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = read(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(file);
    file = -1;
    return text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    return names;
}
