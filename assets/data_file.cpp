// The data files are opened for reading only when they are regular files.
#include "assets/data_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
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

bool fallbackOn = false;

// VELTRANE_DATA_FALLBACK=0: the data files come from their folder or not at
// all, as the readers' reports of missing files expect.
[[maybe_unused]] bool fallbackAllowed() {
    static const bool allowed = [] {
        const char* value = std::getenv("VELTRANE_DATA_FALLBACK");
        return value == nullptr || std::strcmp(value, "0") != 0;
    }();
    return allowed;
}

// The problem lines so far, kept for programs without a debugger to show them.
char problemText[8192];
size_t problemLength = 0;
int problemCount = 0;

void problemKeep(const char* line) {
    const size_t length = std::strlen(line);
    if (problemLength + length < sizeof problemText) {
        std::memcpy(problemText + problemLength, line, length + 1);
        problemLength += length;
    }
}

// One debug message per line where it fits, as a debugger shows them.
void emitLine(const char* what, const char* path, bool problem) {
    char line[1024];
    const int n = std::snprintf(line, sizeof line, "%s%s\n", what, path);
    if (n >= 0 && static_cast<size_t>(n) < sizeof line) {
        OutputDebugStringA(line);
        if (problem) problemKeep(line);
    } else {
        OutputDebugStringA(what);
        OutputDebugStringA(path);
        OutputDebugStringA("\n");
        if (problem) {
            problemKeep(what);
            problemKeep("(path too long to show)\n");
        }
    }
}

}  // namespace

void dataFileUseFallback(bool on) { fallbackOn = on; }

#ifdef _WIN32

namespace {

DataFile openFile(const char* path) {
    // A folder given to the C runtime fails with "Permission denied"; say
    // what it is instead.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {nullptr, 0, missingFile};
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return {nullptr, 0, folderNotFile};
    }
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return {nullptr, 0, openProblem(errno)};
    struct _stat64 status;
    if (_fstat64(_fileno(stream), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(stream);
        return {nullptr, 0, notRegular};
    }
    return {stream, static_cast<uint64_t>(status.st_size), nullptr};
}

const char* baseName(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
}

// Where each file came from, once per file: the PCX files are opened twice.
void sayFrom(const char* what, const char* path) {
    static char said[16][32];
    static int count = 0;
    const char* name = baseName(path);
    for (int i = 0; i < count; ++i)
        if (_stricmp(said[i], name) == 0) return;
    if (count < 16 && std::strlen(name) < sizeof said[0]) std::strcpy(said[count++], name);
    emitLine(what, path, false);
}

// The same name in the program's own folder, unless that is the data folder.
bool besideProgram(const char* path, char (&beside)[MAX_PATH]) {
    const DWORD length = GetModuleFileNameA(nullptr, beside, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char* slash = std::strrchr(beside, '\\');
    if (slash == nullptr) return false;
    const char* name = baseName(path);
    const size_t folder = static_cast<size_t>(slash + 1 - beside);
    if (folder + std::strlen(name) >= MAX_PATH) return false;
    std::strcpy(slash + 1, name);
    const size_t dataFolder = static_cast<size_t>(name - path);
    return !(dataFolder == folder && _strnicmp(path, beside, folder - 1) == 0);
}

// The copy built into the program (resource KESSORIN_PCX for kessorin.pcx),
// handed to the readers as a temporary file that Windows deletes when it is
// closed, so that they read it as any other file.
DataFile openBuiltIn(const char* path) {
    char resource[32];
    const char* name = baseName(path);
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < sizeof resource; ++i)
        resource[i] = name[i] == '.' ? '_' : static_cast<char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    resource[i] = '\0';
    HRSRC found = FindResourceA(nullptr, resource, MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(nullptr, found) : 0;
    if (bytes == nullptr || size == 0) return {nullptr, 0, missingFile};
    char folder[MAX_PATH], temporary[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH || GetTempFileNameA(folder, "vel", 0, temporary) == 0)
        return {nullptr, 0, "The file is missing, and there is no temporary folder to unpack the built-in copy in."};
    HANDLE handle = CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileA(temporary);
        return {nullptr, 0, "The file is missing, and its built-in copy could not be unpacked."};
    }
    DWORD written = 0;
    const int descriptor = WriteFile(handle, bytes, size, &written, nullptr) && written == size &&
                                   SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0
                               ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY)
                               : -1;
    FILE* stream = descriptor >= 0 ? _fdopen(descriptor, "rb") : nullptr;
    if (stream == nullptr) {
        if (descriptor >= 0) {
            _close(descriptor);
        } else {
            CloseHandle(handle);
        }
        return {nullptr, 0, "The file is missing, and its built-in copy could not be unpacked."};
    }
    return {stream, size, nullptr};
}

}  // namespace

DataFile dataFileOpen(const char* path) {
    DataFile file = openFile(path);
    if (!fallbackOn || !fallbackAllowed()) return file;
    if (file.stream != nullptr) {
        sayFrom("Data file from the Windows folder: ", path);
        return file;
    }
    // Only a missing file is replaced: one that is there but cannot be read
    // is the user's, and reported.
    if (file.problem != missingFile) return file;
    char beside[MAX_PATH];
    if (besideProgram(path, beside)) {
        DataFile there = openFile(beside);
        if (there.stream != nullptr) {
            sayFrom("Data file not in the Windows folder, read from beside the program: ", beside);
            return there;
        }
    }
    DataFile builtIn = openBuiltIn(path);
    if (builtIn.stream != nullptr) sayFrom("Data file not in the Windows folder, the program's own copy used: ", path);
    return builtIn;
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
    emitLine(what, path, true);
    // Each file counts once, however many of its problems are reported.
    static char counted[16][MAX_PATH + 32];
    for (int i = 0; i < problemCount && i < 16; ++i)
        if (std::strcmp(counted[i], path) == 0) return;
    if (problemCount < 16) std::snprintf(counted[problemCount], sizeof counted[0], "%s", path);
    ++problemCount;
}

void dataFileReport(const char* kind, const char* path, const char* problem) {
    char what[64];
    std::snprintf(what, sizeof what, "Couldn't read %s file: ", kind);
    dataFileLine(what, path);
    if (problem != nullptr) emitLine("  ", problem, true);
}

int dataFileProblemCount() { return problemCount; }

const char* dataFileProblemText() { return problemText; }

// Returns the caller's own array, so the call can stand as an argument of dataFileReport and the
// text lives as long as that array.
const char* dataFileTooShort(char (&text)[96], const char* what, uint64_t size) {
    std::snprintf(text, sizeof text, "The file is too short for %s (%llu bytes).", what,
                  static_cast<unsigned long long>(size));
    return text;
}
