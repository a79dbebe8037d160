/*
 * Puts an entry for this program into the `programs:` list of an xscreensaver settings text and
 * replaces the settings file with the result. xscreensaverListAdd does the editing on strings
 * alone; xscreensaverAddToFile reads the file, hands it the text and writes only when the answer
 * is XSCREENSAVER_ADDED. Lines are kept as offsets into the text, not as copies, so that the new
 * entry can be spliced in and the bytes around it stay as they were.
 */
#include "app/xscreensaver_list.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Larger files are not xscreensaver's settings; reading them whole is not
// worth the risk.
constexpr off_t kMaxFileBytes = 1 << 20;

struct Line {
    size_t begin;  // first byte
    size_t end;    // one past the last byte of its text (before "\r\n" or "\n")
    size_t next;   // first byte of the next line
};

// "a\r\nb" gives {0, 1, 3} and {3, 4, 4}. A final newline starts no extra empty line, and an empty
// text has no lines.
std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t newline = text.find('\n', at);
        const size_t stop = newline == std::string::npos ? text.size() : newline;
        size_t end = stop;
        if (end > at && text[end - 1] == '\r') --end;
        lines.push_back({at, end, newline == std::string::npos ? text.size() : newline + 1});
        at = lines.back().next;
    }
    return lines;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The backslash must be the line's very last byte before its line ending; a blank after it ends
// the value.
bool continues(const std::string& text, const Line& line) {
    return line.end > line.begin && text[line.end - 1] == '\\';
}

// The resource name of a "name: value" line, trimmed; empty for a blank or
// comment line. False for a line that is neither.
bool resourceName(const std::string& text, const Line& line, std::string* name, size_t* valueBegin) {
    size_t p = line.begin;
    while (p < line.end && isSpace(text[p])) ++p;
    name->clear();
    if (p == line.end || text[p] == '!' || text[p] == '#') return true;
    const size_t colon = text.find(':', p);
    // The search runs on past this line, so a colon found in a later one must not count.
    if (colon == std::string::npos || colon >= line.end) return false;
    size_t q = colon;
    while (q > p && isSpace(text[q - 1])) --q;
    name->assign(text, p, q - p);
    *valueBegin = colon + 1;
    // ": value" is refused here, so true with an empty name means only a blank or comment line,
    // for which *valueBegin is not set.
    return !name->empty();
}

// "programs", and its class and wildcard spellings.
bool isProgramsName(const std::string& name) {
    static const char key[] = "programs";
    const size_t n = sizeof key - 1;
    if (name.size() < n || name.compare(name.size() - n, n, key) != 0) return false;
    // "xscreensaver.programs" and "*programs" pass; "myprograms" does not, as its 'y' is no
    // separator.
    return name.size() == n || name[name.size() - n - 1] == '.' || name[name.size() - n - 1] == '*';
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (isSpace(s[a]) || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (isSpace(s[b - 1]) || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

// Whether one entry ("[-] [visual:] ["name"] command") is ours: named
// Veltrane, or running a program called veltrane.
bool entryIsOurs(std::string entry) {
    entry = trim(entry);
    // An entry switched off with '-' counts as ours too, so it is not added a second time.
    if (!entry.empty() && entry[0] == '-') entry = trim(entry.substr(1));
    const size_t colon = entry.find(':');
    // A colon ends a visual only when no blank, quote or slash comes before it: "GL: veltrane"
    // loses "GL:", while "foo -at a:b" stays whole.
    if (colon != std::string::npos && entry.find_first_of(" \t\"/") > colon) entry = trim(entry.substr(colon + 1));
    if (!entry.empty() && entry[0] == '"') {
        const size_t close = entry.find('"', 1);
        if (close == std::string::npos) return false;
        if (entry.compare(1, close - 1, "Veltrane") == 0) return true;
        entry = trim(entry.substr(close + 1));
    }
    // An entry with another name is still judged by its program: "/usr/bin/veltrane --root" comes
    // down to "veltrane".
    std::string word = entry.substr(0, entry.find_first_of(" \t"));
    const size_t slash = word.rfind('/');
    if (slash != std::string::npos) word = word.substr(slash + 1);
    return word == "veltrane";
}

// Entries are parted by the two characters backslash and n, as the file spells them, not by real
// newlines. After the last entry, at becomes size + 2, which ends the loop.
bool listHasOurs(const std::string& value) {
    size_t at = 0;
    while (at <= value.size()) {
        size_t stop = value.find("\\n", at);
        if (stop == std::string::npos) stop = value.size();
        if (entryIsOurs(value.substr(at, stop - at))) return true;
        at = stop + 2;
    }
    return false;
}

std::string entryLine(const std::string& command) { return "\t\t\t\t\"Veltrane\"  " + command + " \\n"; }

std::string say(const char* format, const char* a, const char* b = "") {
    char line[PATH_MAX + 256];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

}  // namespace

std::string xscreensaverCommand(const char* programPath) {
    char resolved[PATH_MAX];
    std::string path = programPath;
    // Links are resolved first, so a link to the packaged program gets the short command as well.
    // If that fails, the path stays as given.
    if (realpath(programPath, resolved) != nullptr) path = resolved;
    if (path == "/usr/bin/veltrane") return "veltrane --root";
    // xscreensaver hands the command to a shell.
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") !=
        std::string::npos) {
        std::string quoted = "'";
        // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
        // opens them again: it's becomes 'it'\''s'.
        for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        path = quoted + "'";
    }
    return path + " --root";
}

XscreensaverEdit xscreensaverListAdd(const std::string& text, const std::string& command, std::string* out,
                                     std::string* reason) {
    if (text.find('\0') != std::string::npos) {
        *reason = "it holds a NUL byte, so it is not a settings file";
        return XSCREENSAVER_UNPARSABLE;
    }
    // first and last are the physical lines of the resource, both included; first == lines.size()
    // means none was found.
    const std::vector<Line> lines = splitLines(text);
    // The last programs: resource counts, as for the X resource manager.
    size_t first = lines.size(), last = lines.size();
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t valueBegin = 0;
        if (!resourceName(text, lines[i], &name, &valueBegin)) {
            *reason = "line " + std::to_string(i + 1) + " is not a \"name: value\" line";
            return XSCREENSAVER_UNPARSABLE;
        }
        // Continuation lines are skipped together with their first line, since list entries need
        // not look like "name: value".
        size_t j = i;
        while (j + 1 < lines.size() && continues(text, lines[j])) ++j;
        if (isProgramsName(name)) {
            first = i;
            last = j;
        }
        i = j;
    }

    if (first == lines.size()) {
        std::string added = text;
        if (!added.empty() && added.back() != '\n') added += '\n';
        added += "programs:\t\t\t\t\t\t\t      \\\n" + entryLine(command) + "\n";
        *out = added;
        return XSCREENSAVER_ADDED;
    }

    // The list's value: its lines joined where they continue.
    std::string value;
    size_t valueBegin = 0;
    // Parsed again because the loop kept only line numbers; it cannot fail, as this line passed
    // there.
    resourceName(text, lines[first], &name, &valueBegin);
    for (size_t i = first; i <= last; ++i) {
        const size_t from = i == first ? valueBegin : lines[i].begin;
        size_t to = lines[i].end;
        if (continues(text, lines[i])) --to;
        value.append(text, from, to - from);
    }
    if (listHasOurs(value)) return XSCREENSAVER_ALREADY;

    // The last line gets a continuation (after the entry's "\n", which it
    // gets when it ends an entry without one); the entry follows it.
    const Line& end = lines[last];
    std::string tail;
    if (!continues(text, end)) {
        // On a one-line resource the name is left out, so that "programs:" with nothing after it
        // counts as empty.
        const size_t from = last == first ? valueBegin : end.begin;
        const std::string content = trim(text.substr(from, end.end - from));
        // "foo -root \n" only needs "\" after it, "foo -root" needs "\n\".
        const bool endsEntry = content.empty() || (content.size() >= 2 && content.compare(content.size() - 2, 2, "\\n") == 0);
        tail = endsEntry ? "\\" : "\\n\\";
    }
    // The new lines end as the edited line does; a last line without a newline gets "\n".
    const std::string lineEnd = text.compare(end.end, 2, "\r\n") == 0 ? "\r\n" : "\n";
    *out = text.substr(0, end.end) + tail + lineEnd + entryLine(command) + lineEnd +
           text.substr(end.next);
    return XSCREENSAVER_ADDED;
}

int xscreensaverAddToFile(const char* path, const std::string& command) {
    auto refuse = [path](const std::string& why) {
        std::fprintf(stderr, "veltrane: %s left unchanged: %s\n", path, why.c_str());
        return 1;
    };
    std::string text;
    struct stat info {};
    mode_t mode = 0;
    const bool exists = lstat(path, &info) == 0;
    if (!exists && errno != ENOENT) return refuse(say("it cannot be read (%s)", std::strerror(errno)));
    if (exists) {
        // The rename below would replace the link itself, not the file it points to.
        if (S_ISLNK(info.st_mode))
            return refuse("it is a symbolic link; add Veltrane in xscreensaver-settings or to the file it points to");
        if (!S_ISREG(info.st_mode)) return refuse("it is not a regular file");
        if (info.st_size > kMaxFileBytes) return refuse("it is larger than 1 MiB, so it is not a settings file");
        const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return refuse(say("it cannot be read (%s)", std::strerror(errno)));
        char buffer[65536];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= static_cast<size_t>(kMaxFileBytes))
            text.append(buffer, static_cast<size_t>(got));
        // Saved before close, which may change errno.
        const int readError = got < 0 ? errno : 0;
        close(fd);
        if (readError != 0) return refuse(say("it cannot be read (%s)", std::strerror(readError)));
        // Renaming needs write permission only on the folder, so without this check a read-only
        // file would be replaced.
        if (access(path, W_OK) != 0) return refuse(say("it cannot be written (%s)", std::strerror(errno)));
        mode = info.st_mode & 07777;
    }

    std::string edited, reason;
    switch (xscreensaverListAdd(text, command, &edited, &reason)) {
    case XSCREENSAVER_ALREADY:
        std::printf("veltrane: %s already lists Veltrane; nothing changed\n", path);
        return 0;
    case XSCREENSAVER_UNPARSABLE:
        return refuse(reason);
    case XSCREENSAVER_ADDED:
        break;
    }

    // A new file beside it, renamed over it: the old file or the new one,
    // never half of one.
    std::string temporary = std::string(path) + ".veltrane-XXXXXX";
    // mkstemp writes the real name into temporary. Being in the same folder keeps the rename
    // within one file system.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return refuse(say("no file can be made beside it (%s)", std::strerror(errno)));
    if (!exists) {
        // The mask can only be read by setting it, so the second call puts it back. A mask of 022
        // gives a new file 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const char* data = edited.data();
    size_t left = edited.size();
    // mkstemp makes the file with mode 0600; this gives it the old file's permissions.
    bool ok = fchmod(fd, mode) == 0;
    // write may take only part of the data, so the loop goes on from where it stopped.
    while (ok && left > 0) {
        const ssize_t wrote = write(fd, data, left);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) {
            data += wrote;
            left -= static_cast<size_t>(wrote);
        }
    }
    int error = errno;
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file. From here on each step runs only if those before it succeeded, except
    // close, and error keeps the first failure.
    if (ok && fsync(fd) != 0) ok = false, error = errno;
    if (close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && rename(temporary.c_str(), path) != 0) ok = false, error = errno;
    if (!ok) {
        // The rename is the last step, so after a failure path is untouched and only the temporary
        // file has to go.
        unlink(temporary.c_str());
        return refuse(say("it cannot be written (%s)", std::strerror(error)));
    }
    std::printf("veltrane: added Veltrane to the programs of %s\n", path);
    return 0;
}

std::string xscreensaverUserFile() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : "";
    }
    std::string path = home;
    // A home of "/" gives "/.xscreensaver", without a doubled slash.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + ".xscreensaver";
}
