// The data files are opened for reading only when they are regular files.
#include "assets/data_file.h"

#include <cerrno>
#include <cstring>

#include "platform/win32.h"

#ifdef _WIN32
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr const char* missingFile = "The file is missing.";
constexpr const char* folderNotFile = "It is a folder, not a file.";
constexpr const char* notRegular = "It is not a regular file (a pipe, a socket or a device).";

// ENOTDIR means that a part of the path before the name is not a folder, so the file is missing
// there too. The text from strerror may be overwritten by a later call, so report a problem before
// opening the next file.
const char* openProblem(int error) {
    if (error == ENOENT || error == ENOTDIR) return missingFile;
    return std::strerror(error);
}

}  // namespace

#ifdef _WIN32

DataFile dataFileOpen(const char* path) {
    // A folder given to the C runtime fails with "Permission denied"; say
    // what it is instead.
    const DWORD attributes = GetFileAttributesA(path);
    // A failure other than a missing path falls through to fopen, whose errno then gives the
    // message.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {nullptr, 0, missingFile};
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return {nullptr, 0, folderNotFile};
    }
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return {nullptr, 0, openProblem(errno)};
    struct _stat64 status;
    // Asks the open stream, not the path, so the type and size belong to the file that will be
    // read even if the path is replaced meanwhile.
    if (_fstat64(_fileno(stream), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(stream);
        return {nullptr, 0, notRegular};
    }
    return {stream, static_cast<uint64_t>(status.st_size), nullptr};
}

#else

DataFile dataFileOpen(const char* path) {
    // With O_NONBLOCK a FIFO without a writer opens at once and is then turned away by the type
    // check below.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, 0, openProblem(errno)};
    struct stat status;
    if (fstat(fd, &status) != 0) {
        // Kept before close, which may change errno.
        const int error = errno;
        close(fd);
        return {nullptr, 0, openProblem(error)};
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        return {nullptr, 0, S_ISDIR(status.st_mode) ? folderNotFile : notRegular};
    }
    // Reads of a regular file never wait; the flag only mattered for the open.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the stream owns fd and fclose closes both; on failure fd is still open and must
    // be closed here.
    FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        return {nullptr, 0, openProblem(error)};
    }
    return {stream, static_cast<uint64_t>(status.st_size), nullptr};
}

#endif

// A second call does nothing, because stream is null by then; size and problem keep their values.
void dataFileClose(DataFile& file) {
    if (file.stream != nullptr) std::fclose(file.stream);
    file.stream = nullptr;
}

void dataFileLine(const char* what, const char* path) {
    // One debug message per line where it fits, as a debugger shows them.
    char line[1024];
    // snprintf returns the length the whole line needs, so a result of 1024 or more means it was
    // cut; the pieces are then sent separately and nothing is lost.
    const int n = std::snprintf(line, sizeof line, "%s%s\n", what, path);
    if (n >= 0 && static_cast<size_t>(n) < sizeof line) {
        OutputDebugStringA(line);
    } else {
        OutputDebugStringA(what);
        OutputDebugStringA(path);
        OutputDebugStringA("\n");
    }
}

void dataFileReport(const char* kind, const char* path, const char* problem) {
    // The fixed words take 21 characters and the terminator one, which leaves 42 for kind; a
    // longer one is cut.
    char what[64];
    std::snprintf(what, sizeof what, "Couldn't read %s file: ", kind);
    dataFileLine(what, path);
    if (problem != nullptr) dataFileLine("  ", problem);
}

// Returns the caller's own array, so the call can stand as an argument of dataFileReport and the
// text lives as long as that array.
const char* dataFileTooShort(char (&text)[96], const char* what, uint64_t size) {
    std::snprintf(text, sizeof text, "The file is too short for %s (%llu bytes).", what,
                  static_cast<unsigned long long>(size));
    return text;
}
