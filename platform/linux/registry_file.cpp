// The registry file on disk: where it is, reading it whole, and saving under
// a lock through a temporary file and a rename. Its text is read and written
// by registry_text.cpp.
#include "platform/linux/registry_tree.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A save waits this long for another program's save to end.
constexpr int registryLockWaitMilliseconds = 10000;

std::string lastFailure;
std::string lastFailurePath;
bool lastFailureWasSpace = false;
// Why readWholeFile found no file it could read, when errno cannot say.
const char* readProblem = nullptr;

// The format may use one or two %s; printf ignores an argument left over. Longer messages are cut
// to 1023 bytes.
void registryReport(const char* format, const std::string& a, const std::string& b = std::string()) {
    char message[1024];
    std::snprintf(message, sizeof message, format, a.c_str(), b.c_str());
    OutputDebugStringA(message);
}

// A failed save: one line, and the reason kept for the caller.
unsigned failureReports = 0;

bool registryFail(const char* format, const std::string& what, const std::string& reason, bool space = false) {
    lastFailure = reason;
    lastFailurePath = what;
    lastFailureWasSpace = space;
    registryReport(format, what, reason);
    ++failureReports;
    return false;
}

// Disk full, file size limit reached and quota used up: the errors a user can cure by making room.
bool isSpaceError(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

// Why the last readWholeFile failed, with the errno it left.
std::string readFailure(int error) { return readProblem != nullptr ? readProblem : std::strerror(error); }

bool readWholeFile(const std::string& path, std::string& out, bool& missing) {
    missing = false;
    readProblem = nullptr;
    // Non-blocking, so that a FIFO in the file's place cannot stall us.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    struct stat info {};
    const bool statted = fstat(fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        int saved = statted ? EISDIR : errno;
        close(fd);
        errno = saved;
        if (statted && !S_ISDIR(info.st_mode)) readProblem = "it is not a regular file (a pipe, a socket or a device)";
        return false;
    }
    // Far beyond any settings file: not ours to load, nor to overwrite.
    if (static_cast<size_t>(info.st_size) > registryMaxFileSize) {
        close(fd);
        errno = EFBIG;
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (got == 0) break;
        out.append(buffer, static_cast<size_t>(got));
        // Grown while we read: judged as if it had been that size at first.
        if (out.size() > registryMaxFileSize) {
            close(fd);
            errno = EFBIG;
            return false;
        }
    }
    close(fd);
    return true;
}

bool writeAll(int fd, const std::string& text) {
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write is not a failure. The rest is tried again, and if there is no more room
        // that call gives the reason.
        at += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// mkdir -p, with the private mode the configuration folders get.
bool makeFolders(const std::string& folder) {
    // Starts at 1 to pass over a leading slash. For "/a/b" the folders made are "/a" and then
    // "/a/b".
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    // EEXIST above also comes when a plain file has the name, so the result is checked.
    if (stat(folder.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/a/b" gives "/a", "/a" gives "/", and a bare name gives the current folder.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file a path names, through its symbolic links; a link that points
// nowhere yet names the file to make.
bool followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        // A name that does not exist is a good result here: it is the file to make.
        if (lstat(target.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link);
        // readlink cuts a long target without saying so, so a full buffer counts as too long.
        if (length <= 0 || static_cast<size_t>(length) >= sizeof link) {
            if (length >= 0) errno = ENAMETOOLONG;
            return false;
        }
        std::string next(link, static_cast<size_t>(length));
        // A relative target starts from the folder of the link: /a/b/r.reg pointing to ../c/r.reg
        // becomes /a/b/../c/r.reg.
        target = next.front() == '/' ? next : folderOf(target) + "/" + next;
    }
    // Links that point at each other would go round for ever without the limit of hops.
    errno = ELOOP;
    return false;
}

// The lock that serialises the saves of every process; -1 with errno, or
// EWOULDBLOCK when another holds it too long.
int takeLock(const std::string& lockPath) {
    // Nothing here removes the lock file afterwards: if it were replaced, two programs could each
    // hold a lock on a different file of the same name.
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // flock has no time limit of its own, so the lock is tried without blocking every 10 ms, up to
    // 1000 pauses. Only the pauses are counted, not the time spent in the calls.
    for (int waited = 0;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || waited >= registryLockWaitMilliseconds) {
            int saved = errno;
            close(fd);
            errno = saved;
            return -1;
        }
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        waited += 10;
    }
}

// Writes text to a new file. SIGXFSZ is held back meanwhile, so that a file
// size limit fails the write (EFBIG) as a full disk does instead of ending
// the process; a signal the write raised is then taken off again.
bool writeNewFile(const std::string& name, const std::string& text, mode_t mode) {
    sigset_t fileSize;
    sigset_t oldMask;
    sigset_t pending;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &fileSize, &oldMask);
    sigpending(&pending);
    // A signal that was pending before belongs to somebody else and must not be taken off below.
    bool wasPending = sigismember(&pending, SIGXFSZ) == 1;

    bool written = false;
    // Fails when the name exists, so the caller removes an old file first. The file starts private
    // and fchmod then sets the wanted mode, which the umask does not reduce.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        // fsync comes before the caller's rename, so that a crash cannot leave the new name on a
        // file whose bytes never reached the disk.
        written = fchmod(fd, mode) == 0 && writeAll(fd, text) && fsync(fd) == 0;
        int saved = errno;
        // close may bring a late write error. It counts only when nothing failed earlier, so that
        // the first reason is kept.
        if (close(fd) != 0 && written) {
            written = false;
            saved = errno;
        }
        errno = saved;
    }
    int saved = errno;
    sigpending(&pending);
    if (!wasPending && sigismember(&pending, SIGXFSZ) == 1) {
        // A zero timeout: takes the signal off without waiting. This must happen before the old
        // mask returns, or the signal would be delivered then.
        timespec now{0, 0};
        sigtimedwait(&fileSize, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    // The signal calls in between may have changed errno, which the caller reads.
    errno = saved;
    return written;
}

bool saveLocked(const std::string& target, const RegistryChanges& changes) {
    std::string bytes;
    bool missing = false;
    if (!readWholeFile(target, bytes, missing) && !missing) {
        // What is there now cannot be read, so it cannot be kept either.
        int error = errno;
        return registryFail("registry: cannot read %s: %s; not saved\n", target, readFailure(error));
    }
    std::string text = registryTextApply(bytes, changes);
    if (text.size() > registryMaxFileSize) {
        char reason[160];
        std::snprintf(reason, sizeof reason, "the file would grow to %zu bytes, beyond the %zu MiB it may have",
                      text.size(), registryMaxFileSize / (1024 * 1024));
        return registryFail("registry: %s: %s; not saved\n", target, reason, true);
    }
    mode_t mode = 0600;
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
        // Made read-only by its owner (chmod a-w): their wish, not ours to
        // undo by replacing the file; root's access() would allow it.
        if ((mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
            return registryFail("registry: %s: %s; not saved\n", target, "the settings file is read-only");
    }
    // One fixed name under the lock: an interrupted save leaves at most this
    // file, and the next save replaces it.
    std::string temporary = target + ".tmp";
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        int error = errno;
        return registryFail("registry: cannot remove %s: %s; not saved\n", temporary, std::strerror(error));
    }
    bool written = writeNewFile(temporary, text, mode);
    int error = errno;
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        if (written) error = errno;
        unlink(temporary.c_str());
        return registryFail("registry: cannot write %s: %s; not saved\n", target, std::strerror(error),
                            isSpaceError(error));
    }
    // Make the rename itself survive a crash.
    int folderFd = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

}  // namespace

// Empty when no home folder can be found. Loading then treats the file as missing, and saving
// fails with a reason.
std::string registryFilePath() {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        if (config != nullptr && config[0] != '\0')
            registryReport("registry: XDG_CONFIG_HOME \"%s\" is not an absolute path; ignored\n", config);
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0') return std::string();
        base = std::string(home) + "/.config";
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Slashes at the end are gone by now, so a base of "/" has become empty and gives
    // /veltrane/registry.reg.
    return base + "/veltrane/registry.reg";
}

RegistryLoad registryFileLoad(const std::string& path, RegistryKey& root) {
    root = RegistryKey();
    root.name = registryRootName;
    if (path.empty()) return RegistryLoad::Missing;
    std::string raw;
    bool missing = false;
    if (!readWholeFile(path, raw, missing)) {
        if (missing) return RegistryLoad::Missing;
        const std::string reason = readFailure(errno);
        // Every registry call tries the load again; the same failure is
        // said once.
        const bool again = lastFailurePath == path && lastFailure == reason;
        lastFailure = reason;
        lastFailurePath = path;
        lastFailureWasSpace = false;
        if (!again) {
            registryReport("registry: cannot read %s: %s\n", path, lastFailure);
            ++failureReports;
        }
        return RegistryLoad::Unreadable;
    }
    registryTextLoad(raw, root, path);
    return RegistryLoad::Loaded;
}

bool registryFileSave(const std::string& path, const RegistryChanges& changes) {
    lastFailure.clear();
    lastFailurePath.clear();
    lastFailureWasSpace = false;
    if (path.empty()) return registryFail("registry: %s%s; not saved\n", "", "no home folder to keep the settings in");
    std::string folder = folderOf(path);
    if (!makeFolders(folder)) {
        int error = errno;
        return registryFail("registry: cannot create the folder %s: %s; not saved\n", folder, std::strerror(error));
    }
    // A link (a dotfile manager's) stays a link: its target is rewritten.
    std::string target;
    if (!followLinks(path, target)) {
        int error = errno;
        return registryFail("registry: cannot follow the link %s: %s; not saved\n", path, std::strerror(error));
    }
    std::string targetFolder = folderOf(target);
    if (targetFolder != folder && !makeFolders(targetFolder)) {
        int error = errno;
        return registryFail("registry: cannot create the folder %s: %s; not saved\n", targetFolder,
                            std::strerror(error));
    }
    // The lock is a file of its own: the file itself is replaced by every
    // save, so a lock on it would not hold off the next writer.
    std::string lockPath = path + ".lock";
    int lock = takeLock(lockPath);
    if (lock < 0) {
        int error = errno;
        return registryFail("registry: cannot lock %s: %s; not saved\n", lockPath,
                            error == EWOULDBLOCK ? "another program has held it for 10 seconds" : std::strerror(error));
    }
    bool saved = saveLocked(target, changes);
    close(lock);
    return saved;
}

// Refers to the variable itself, so the text changes with the next save or failed load; a caller
// that needs it longer copies it.
const std::string& registryFileLastFailure() { return lastFailure; }

const std::string& registryFileLastFailurePath() { return lastFailurePath; }

unsigned registryFileFailureReports() { return failureReports; }

// True for a full disk, a quota, a file size limit or a text beyond registryMaxFileSize.
bool registryFileLastFailureWasSpace() { return lastFailureWasSpace; }
