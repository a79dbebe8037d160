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

const char registryHeader[] = "Windows Registry Editor Version 5.00";
const char registryOldHeader[] = "REGEDIT4";
const char registryRootName[] = "HKEY_CURRENT_USER";
const char registryClassPrefix[] = ";class=";
// Garbage text would otherwise give one report per line.
constexpr int registryReportedLines = 5;
// A save waits this long for another program's save to end.
constexpr int registryLockWaitMilliseconds = 10000;

std::string lastFailure;
std::string lastFailurePath;
bool lastFailureWasSpace = false;
// Why readWholeFile found no file it could read, when errno cannot say.
const char* readProblem = nullptr;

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

bool isSpaceError(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

// The first few skipped lines of a file one by one, then how many more.
struct LineReporter {
    const std::string& source;
    int skipped = 0;

    void line(int number, const char* reason) {
        if (source.empty() || ++skipped > registryReportedLines) return;
        char message[1024];
        std::snprintf(message, sizeof message, "registry: %s:%d: line skipped: %s\n", source.c_str(), number,
                      reason);
        OutputDebugStringA(message);
    }
    void finish() const {
        if (source.empty() || skipped <= registryReportedLines) return;
        char message[1024];
        std::snprintf(message, sizeof message, "registry: %s: %d more lines skipped; they stay in the file as they are\n",
                      source.c_str(), skipped - registryReportedLines);
        OutputDebugStringA(message);
    }
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && registryNamesEqual(text.substr(0, prefix.size()), prefix);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exports of the registry editor are UTF-16 with a byte-order mark; files
// written by hand or by us are UTF-8 (or ASCII).
std::string utf16ToUtf8(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() / 2);
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        uint32_t unit = static_cast<BYTE>(raw[i]) | (static_cast<BYTE>(raw[i + 1]) << 8);
        uint32_t code = unit;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < raw.size()) {
            uint32_t low = static_cast<BYTE>(raw[i + 2]) | (static_cast<BYTE>(raw[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                code = 0xFFFD;
            }
        } else if (unit >= 0xD800 && unit < 0xE000) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// A quoted name or string with the \\ and \" escapes. On success text is
// left just after the closing quote.
bool parseQuoted(std::string_view& text, std::string& out) {
    if (text.empty() || text.front() != '"') return false;
    out.clear();
    size_t i = 1;
    while (i < text.size()) {
        // Plain runs at once: a value may be megabytes long.
        size_t special = text.find_first_of("\"\\", i);
        if (special == std::string_view::npos) return false;
        out.append(text.data() + i, special - i);
        i = special;
        if (text[i] == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
        if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return false;
        out += text[i + 1];
        i += 2;
    }
    return false;
}

// "xx,xx,...": the bytes of a hex: value.
bool parseHexBytes(std::string_view text, std::vector<BYTE>& out) {
    out.clear();
    text = trim(text);
    if (text.empty()) return true;
    while (true) {
        text = trim(text);
        if (text.size() < 2) return false;
        int high = hexDigit(text[0]);
        int low = hexDigit(text[1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<BYTE>(high * 16 + low));
        text = trim(text.substr(2));
        if (text.empty()) return true;
        if (text.front() != ',') return false;
        text.remove_prefix(1);
    }
}

// Value data after the '='. Returns the reason when it is not understood.
const char* parseValueData(std::string_view text, DWORD& type, std::vector<BYTE>& data) {
    text = trim(text);
    if (!text.empty() && text.front() == '"') {
        std::string value;
        if (!parseQuoted(text, value) || !trim(text).empty()) return "bad string value";
        type = REG_SZ;
        data.assign(value.begin(), value.end());
        data.push_back(0);
        return nullptr;
    }
    if (startsWithNoCase(text, "dword:")) {
        std::string_view digits = text.substr(6);
        if (digits.empty() || digits.size() > 8) return "bad dword value";
        uint32_t value = 0;
        for (char c : digits) {
            int digit = hexDigit(c);
            if (digit < 0) return "bad dword value";
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        type = REG_DWORD;
        data.assign({static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                     static_cast<BYTE>(value >> 24)});
        return nullptr;
    }
    if (startsWithNoCase(text, "hex:")) {
        type = REG_BINARY;
        return parseHexBytes(text.substr(4), data) ? nullptr : "bad hex value";
    }
    if (startsWithNoCase(text, "hex(")) {
        size_t close = text.find("):");
        if (close == std::string_view::npos || close == 4 || close > 12) return "bad hex value";
        uint32_t valueType = 0;
        for (char c : text.substr(4, close - 4)) {
            int digit = hexDigit(c);
            if (digit < 0) return "bad hex value";
            valueType = valueType * 16 + static_cast<uint32_t>(digit);
        }
        type = valueType;
        return parseHexBytes(text.substr(close + 2), data) ? nullptr : "bad hex value";
    }
    if (text == "-") return "value deletions are not kept in this file";
    return "unknown value data";
}

// "[HKEY_CURRENT_USER\a\b]": the key, created as needed; null when the
// header names no key of ours. The whole path is checked before any key is
// made, so that a refused line leaves nothing behind.
RegistryKey* parseSection(std::string_view line, RegistryKey& root, const char*& reason) {
    size_t close = line.rfind(']');
    if (close == std::string_view::npos || !trim(line.substr(close + 1)).empty()) {
        reason = "bad section header";
        return nullptr;
    }
    std::string_view path = line.substr(1, close - 1);
    if (!path.empty() && path.front() == '-') {
        reason = "key deletions are not kept in this file";
        return nullptr;
    }
    size_t separator = path.find('\\');
    if (!registryNamesEqual(path.substr(0, separator), registryRootName)) {
        reason = "only HKEY_CURRENT_USER is kept";
        return nullptr;
    }
    std::string_view names = separator == std::string_view::npos ? std::string_view() : path.substr(separator + 1);
    if (separator != std::string_view::npos) {
        int depth = 0;
        std::string_view rest = names;
        while (true) {
            size_t next = rest.find('\\');
            std::string_view name = rest.substr(0, next);
            if (name.empty() || name.size() > 255) {
                reason = "bad key name";
                return nullptr;
            }
            if (++depth > registryMaxDepth) {
                reason = "key path too deep";
                return nullptr;
            }
            if (next == std::string_view::npos) break;
            rest.remove_prefix(next + 1);
        }
    }
    RegistryKey* key = &root;
    while (separator != std::string_view::npos) {
        separator = names.find('\\');
        std::string_view name = names.substr(0, separator);
        RegistryKey* child = registryFindChild(*key, name);
        key = child != nullptr ? child : &registryAddChild(*key, name);
        if (separator != std::string_view::npos) names.remove_prefix(separator + 1);
    }
    return key;
}

// Only hex values go on over several lines.
bool isHexValueLine(std::string_view line) {
    std::string name;
    if (line.empty()) return false;
    if (line.front() == '@')
        line.remove_prefix(1);
    else if (!parseQuoted(line, name))
        return false;
    line = trim(line);
    return !line.empty() && line.front() == '=' && startsWithNoCase(trim(line.substr(1)), "hex");
}

enum class LineKind { Other, Section, Class, Value };

// One line of the file as read (several for a continued hex value).
struct DocumentLine {
    size_t begin = 0;  // in the text, line breaks included
    size_t end = 0;
    LineKind kind = LineKind::Other;
    RegistryKey* key = nullptr;
    std::string valueName;
    size_t lastOfSection = 0;  // Section: its last line of class or values
};

// A file's bytes as the parser reads them; a UTF-8 byte-order mark goes to
// prefix, kept in front of the text when it is written again.
void decodeText(std::string_view bytes, std::string& prefix, std::string& text) {
    prefix.clear();
    // Exports of the registry editor are UTF-16 with a byte-order mark.
    if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE)
        text = utf16ToUtf8(bytes);
    else
        text.assign(bytes);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        prefix.assign(text, 0, 3);
        text.erase(0, 3);
    }
}

void parseDocument(std::string_view text, RegistryKey& root, std::vector<DocumentLine>* lines,
                   const std::string& source) {
    root = RegistryKey();
    root.name = registryRootName;
    LineReporter reporter{source};
    RegistryKey* current = nullptr;
    size_t currentSection = 0;
    bool sawContent = false;
    bool justAfterSection = false;
    int lineNumber = 0;
    size_t at = 0;
    std::string joined;
    auto nextLine = [&]() {
        size_t end = text.find('\n', at);
        size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(at, stop - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return trim(line);
    };
    while (at < text.size()) {
        DocumentLine entry;
        entry.begin = at;
        const int reportLine = lineNumber + 1;
        std::string_view line = nextLine();
        // A hex value may go on over several lines, each but the last
        // ending in a backslash.
        if (!line.empty() && line.back() == '\\' && isHexValueLine(line)) {
            joined.assign(line.substr(0, line.size() - 1));
            while (at < text.size()) {
                std::string_view more = nextLine();
                joined += more;
                if (more.empty() || more.back() != '\\') break;
                joined.pop_back();
            }
            line = joined;
        }
        entry.end = at;
        auto keep = [&](LineKind kind) {
            if (lines == nullptr) return;
            entry.kind = kind;
            entry.key = kind == LineKind::Other ? nullptr : current;
            if (kind == LineKind::Section) {
                currentSection = lines->size();
                entry.lastOfSection = currentSection;
            } else if (kind != LineKind::Other) {
                (*lines)[currentSection].lastOfSection = lines->size();
            }
            lines->push_back(std::move(entry));
        };
        auto skip = [&](const char* reason) {
            reporter.line(reportLine, reason);
            keep(LineKind::Other);
        };

        if (line.empty()) {
            justAfterSection = false;
            keep(LineKind::Other);
            continue;
        }
        if (!sawContent) {
            sawContent = true;
            if (line == registryHeader || line == registryOldHeader) {
                keep(LineKind::Other);
                continue;
            }
            reporter.line(reportLine, "missing \"Windows Registry Editor Version 5.00\" header");
        }
        if (line.front() == ';') {
            bool isClass = justAfterSection && current != nullptr && startsWithNoCase(line, registryClassPrefix);
            if (isClass) current->keyClass.assign(line.substr(sizeof registryClassPrefix - 1));
            justAfterSection = false;
            keep(isClass ? LineKind::Class : LineKind::Other);
            continue;
        }
        justAfterSection = false;
        if (line.front() == '[') {
            const char* reason = nullptr;
            // Values after a refused header belong to no key.
            current = parseSection(line, root, reason);
            if (current == nullptr) {
                skip(reason);
            } else {
                justAfterSection = true;
                keep(LineKind::Section);
            }
            continue;
        }
        if (line.front() == '"' || line.front() == '@') {
            std::string name;
            std::string_view rest = line;
            if (rest.front() == '@') {
                rest.remove_prefix(1);
            } else if (!parseQuoted(rest, name)) {
                skip("bad value name");
                continue;
            }
            rest = trim(rest);
            if (rest.empty() || rest.front() != '=') {
                skip("no '=' after the value name");
                continue;
            }
            DWORD type = REG_NONE;
            std::vector<BYTE> data;
            if (const char* reason = parseValueData(rest.substr(1), type, data)) {
                skip(reason);
                continue;
            }
            if (current == nullptr) {
                skip("value outside a key section");
                continue;
            }
            registryPutValue(*current, name, type, data.data(), data.size());
            entry.valueName = std::move(name);
            keep(LineKind::Value);
            continue;
        }
        skip("not a section, value or comment");
    }
    reporter.finish();
}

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

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// A REG_SZ that reads back the same from "text": one terminating zero and no
// line breaks.
bool storableAsString(const RegistryValue& value) {
    if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
    for (size_t i = 0; i + 1 < value.data.size(); ++i)
        if (value.data[i] == 0 || value.data[i] == '\n' || value.data[i] == '\r') return false;
    return true;
}

void appendValue(std::string& out, const RegistryValue& value, const char* lineEnd) {
    if (value.name.empty())
        out += '@';
    else
        appendQuoted(out, value.name);
    out += '=';
    char number[32];
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t dword = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                         (static_cast<uint32_t>(value.data[3]) << 24);
        std::snprintf(number, sizeof number, "dword:%08x", dword);
        out += number;
    } else if (storableAsString(value)) {
        appendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            std::snprintf(number, sizeof number, "hex(%x):", value.type);
            out += number;
        }
        static const char digits[] = "0123456789abcdef";
        for (size_t i = 0; i < value.data.size(); ++i) {
            if (i != 0) out += ',';
            out += digits[value.data[i] >> 4];
            out += digits[value.data[i] & 15];
        }
    }
    out += lineEnd;
}

void appendKeyPath(std::string& out, const RegistryKey& key) {
    if (key.parent == nullptr) {
        out += registryRootName;
        return;
    }
    appendKeyPath(out, *key.parent);
    out += '\\';
    out += key.name;
}

// The key at the same place in another tree, made there when missing.
RegistryKey& sameKeyIn(RegistryKey& root, const RegistryKey& key, bool& made) {
    if (key.parent == nullptr) return root;
    RegistryKey& parent = sameKeyIn(root, *key.parent, made);
    if (RegistryKey* child = registryFindChild(parent, key.name)) return *child;
    made = true;
    return registryAddChild(parent, key.name);
}

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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
        at += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// mkdir -p, with the private mode the configuration folders get.
bool makeFolders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file a path names, through its symbolic links; a link that points
// nowhere yet names the file to make.
bool followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof link) {
            if (length >= 0) errno = ENAMETOOLONG;
            return false;
        }
        std::string next(link, static_cast<size_t>(length));
        target = next.front() == '/' ? next : folderOf(target) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// The lock that serialises the saves of every process; -1 with errno, or
// EWOULDBLOCK when another holds it too long.
int takeLock(const std::string& lockPath) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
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
    bool wasPending = sigismember(&pending, SIGXFSZ) == 1;

    bool written = false;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        written = fchmod(fd, mode) == 0 && writeAll(fd, text) && fsync(fd) == 0;
        int saved = errno;
        if (close(fd) != 0 && written) {
            written = false;
            saved = errno;
        }
        errno = saved;
    }
    int saved = errno;
    sigpending(&pending);
    if (!wasPending && sigismember(&pending, SIGXFSZ) == 1) {
        timespec now{0, 0};
        sigtimedwait(&fileSize, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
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
    return base + "/veltrane/registry.reg";
}

void registryTextLoad(std::string_view bytes, RegistryKey& root, const std::string& source) {
    std::string prefix;
    std::string text;
    decodeText(bytes, prefix, text);
    parseDocument(text, root, nullptr, source);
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

std::string registryTextApply(std::string_view bytes, const RegistryChanges& changes) {
    std::string prefix;
    std::string text;
    decodeText(bytes, prefix, text);
    RegistryKey disk;
    std::vector<DocumentLine> lines;
    parseDocument(text, disk, &lines, std::string());
    // New lines follow the file's own line ends.
    size_t firstBreak = text.find('\n');
    const char* lineEnd = firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n" : "\n";

    struct NewSection {
        const RegistryKey* disk;
        const RegistryKey* memory;
        std::string values;
    };
    std::vector<NewSection> newSections;
    auto newSectionFor = [&](const RegistryKey* diskKey, const RegistryKey* memoryKey) -> NewSection& {
        for (NewSection& section : newSections)
            if (section.disk == diskKey) return section;
        newSections.push_back(NewSection{diskKey, memoryKey, std::string()});
        return newSections.back();
    };
    for (const RegistryKey* key : changes.createdKeys) {
        bool made = false;
        RegistryKey& diskKey = sameKeyIn(disk, *key, made);
        if (made) newSectionFor(&diskKey, key);
    }

    std::vector<std::string> replacements(lines.size());
    std::vector<bool> replaced(lines.size(), false);
    std::vector<std::string> insertions(lines.size());
    for (const auto& [key, name] : changes.setValues) {
        const RegistryValue* value = registryFindValue(*key, name);
        if (value == nullptr) continue;
        bool made = false;
        RegistryKey* diskKey = &sameKeyIn(disk, *key, made);
        // The last line of the value is the one the reader keeps.
        size_t valueLine = lines.size();
        size_t sectionLine = lines.size();
        for (size_t i = lines.size(); i-- > 0 && valueLine == lines.size();) {
            if (lines[i].key != diskKey) continue;
            if (lines[i].kind == LineKind::Value && registryNamesEqual(lines[i].valueName, value->name))
                valueLine = i;
            else if (lines[i].kind == LineKind::Section && sectionLine == lines.size())
                sectionLine = i;
        }
        if (valueLine != lines.size()) {
            replacements[valueLine].clear();
            appendValue(replacements[valueLine], *value, lineEnd);
            replaced[valueLine] = true;
        } else if (sectionLine != lines.size()) {
            appendValue(insertions[lines[sectionLine].lastOfSection], *value, lineEnd);
        } else {
            appendValue(newSectionFor(diskKey, key).values, *value, lineEnd);
        }
    }

    std::string out = prefix;
    out.reserve(prefix.size() + text.size() + 256);
    // Text that ends without a line break gets two, so that a last line
    // ending in a backslash cannot run on into what follows. A carriage
    // return it ends in becomes part of the first, as the reader took it.
    // A last line that has its break but ends in a backslash (a hex value
    // cut short by the end of the file) gets a blank line after it too.
    auto endLastLine = [&] {
        if (out.size() <= prefix.size()) return;
        if (out.back() != '\n') {
            out += out.back() == '\r' ? "\n" : lineEnd;
            out += lineEnd;
            return;
        }
        size_t end = out.size() - 1;
        while (end > prefix.size() && (out[end - 1] == '\r' || out[end - 1] == ' ' || out[end - 1] == '\t')) --end;
        if (end > prefix.size() && out[end - 1] == '\\') out += lineEnd;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (replaced[i]) {
            out += replacements[i];
        } else {
            out.append(text, lines[i].begin, lines[i].end - lines[i].begin);
        }
        if (!insertions[i].empty()) {
            endLastLine();
            out += insertions[i];
        }
    }
    if (!newSections.empty() && text.empty()) {
        out += registryHeader;
        out += lineEnd;
        out += lineEnd;
    }
    std::string blank = std::string(lineEnd) + lineEnd;
    for (const NewSection& section : newSections) {
        endLastLine();
        if (out.size() > prefix.size() && !endsWith(out, blank)) out += lineEnd;
        out += '[';
        appendKeyPath(out, *section.memory);
        out += ']';
        out += lineEnd;
        if (!section.memory->keyClass.empty()) {
            out += registryClassPrefix;
            out += section.memory->keyClass;
            out += lineEnd;
        }
        out += section.values;
        out += lineEnd;
    }
    return out;
}

bool registryFileSave(const std::string& path, const RegistryChanges& changes) {
    lastFailure.clear();
    lastFailurePath.clear();
    lastFailureWasSpace = false;
    if (path.empty())
        return registryFail("registry: %s%s; not saved\n", "", "no home folder to keep the settings in");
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

const std::string& registryFileLastFailure() { return lastFailure; }

const std::string& registryFileLastFailurePath() { return lastFailurePath; }

unsigned registryFileFailureReports() { return failureReports; }

bool registryFileLastFailureWasSpace() { return lastFailureWasSpace; }
