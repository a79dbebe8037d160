#include "platform/linux/registry_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char registryHeader[] = "Windows Registry Editor Version 5.00";
const char registryOldHeader[] = "REGEDIT4";
const char registryRootName[] = "HKEY_CURRENT_USER";
const char registryClassPrefix[] = ";class=";
constexpr off_t registryMaxFileSize = 16 * 1024 * 1024;

void registryReport(const char* format, const std::string& a, const std::string& b = std::string()) {
    char message[1024];
    std::snprintf(message, sizeof message, format, a.c_str(), b.c_str());
    OutputDebugStringA(message);
}

void registryReportLine(const std::string& path, int line, const char* reason) {
    char message[1024];
    std::snprintf(message, sizeof message, "registry: %s:%d: line skipped: %s\n", path.c_str(), line, reason);
    OutputDebugStringA(message);
}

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
std::string utf16ToUtf8(const std::string& raw) {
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
        char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return false;
            out += text[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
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
// header names no key of ours.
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
    std::string_view top = path.substr(0, separator);
    if (!registryNamesEqual(top, registryRootName)) {
        reason = "only HKEY_CURRENT_USER is kept";
        return nullptr;
    }
    RegistryKey* key = &root;
    while (separator != std::string_view::npos) {
        path.remove_prefix(separator + 1);
        separator = path.find('\\');
        std::string_view name = path.substr(0, separator);
        if (name.empty() || name.size() > 255) {
            reason = "bad key name";
            return nullptr;
        }
        if (key->depth >= registryMaxDepth) {
            reason = "key path too deep";
            return nullptr;
        }
        RegistryKey* child = registryFindChild(*key, name);
        key = child != nullptr ? child : &registryAddChild(*key, name);
    }
    return key;
}

bool readWholeFile(const std::string& path, std::string& out, bool& missing) {
    missing = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return false;
    }
    // Far beyond any settings file: not ours to load, nor to overwrite.
    if (info.st_size > registryMaxFileSize) {
        close(fd);
        errno = EFBIG;
        return false;
    }
    out.clear();
    char buffer[8192];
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

void appendValue(std::string& out, const RegistryValue& value) {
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
        for (size_t i = 0; i < value.data.size(); ++i) {
            std::snprintf(number, sizeof number, i == 0 ? "%02x" : ",%02x", value.data[i]);
            out += number;
        }
    }
    out += '\n';
}

void appendKey(std::string& out, const RegistryKey& key, std::string& path, bool isRoot) {
    if (key.isVolatile) return;
    if (!isRoot || !key.values.empty() || !key.keyClass.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        if (!key.keyClass.empty()) {
            out += registryClassPrefix;
            out += key.keyClass;
            out += '\n';
        }
        for (const RegistryValue& value : key.values) appendValue(out, value);
        out += '\n';
    }
    for (const auto& child : key.children) {
        size_t length = path.size();
        path += '\\';
        path += child->name;
        appendKey(out, *child, path, false);
        path.resize(length);
    }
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

RegistryLoad registryFileLoad(const std::string& path, RegistryKey& root) {
    root = RegistryKey();
    root.name = registryRootName;
    if (path.empty()) return RegistryLoad::Missing;
    std::string raw;
    bool missing = false;
    if (!readWholeFile(path, raw, missing)) {
        if (missing) return RegistryLoad::Missing;
        registryReport("registry: cannot read %s: %s\n", path, std::strerror(errno));
        return RegistryLoad::Unreadable;
    }
    if (raw.size() >= 2 && static_cast<BYTE>(raw[0]) == 0xFF && static_cast<BYTE>(raw[1]) == 0xFE)
        raw = utf16ToUtf8(raw);
    else if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        raw.erase(0, 3);

    RegistryKey* current = nullptr;
    bool sawContent = false;
    bool justAfterSection = false;
    int lineNumber = 0;
    size_t at = 0;
    std::string continued;
    int continuedFrom = 0;
    while (at < raw.size()) {
        size_t end = raw.find('\n', at);
        if (end == std::string::npos) end = raw.size();
        std::string_view line(raw.data() + at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);

        // A hex value may go on over several lines, each but the last
        // ending in a backslash.
        if (!continued.empty()) {
            continued += line;
            if (!continued.empty() && continued.back() == '\\') {
                continued.pop_back();
                if (at < raw.size()) continue;
            }
            line = continued;
        } else if (!line.empty() && line.back() == '\\' && (line.front() == '"' || line.front() == '@') &&
                   line.find("=hex") != std::string_view::npos) {
            continued.assign(line.substr(0, line.size() - 1));
            continuedFrom = lineNumber;
            if (at < raw.size()) continue;
            line = continued;
        }
        int reportLine = continued.empty() ? lineNumber : continuedFrom;
        std::string joined;
        if (!continued.empty()) {
            joined.swap(continued);
            line = joined;
        }

        if (line.empty()) {
            justAfterSection = false;
            continue;
        }
        if (!sawContent) {
            sawContent = true;
            if (line == registryHeader || line == registryOldHeader) continue;
            registryReportLine(path, reportLine, "missing \"Windows Registry Editor Version 5.00\" header");
        }
        if (line.front() == ';') {
            if (justAfterSection && current != nullptr && startsWithNoCase(line, registryClassPrefix))
                current->keyClass.assign(line.substr(sizeof registryClassPrefix - 1));
            justAfterSection = false;
            continue;
        }
        justAfterSection = false;
        if (line.front() == '[') {
            const char* reason = nullptr;
            current = parseSection(line, root, reason);
            if (current == nullptr)
                registryReportLine(path, reportLine, reason);
            else
                justAfterSection = true;
            continue;
        }
        if (line.front() == '"' || line.front() == '@') {
            std::string name;
            std::string_view rest = line;
            if (rest.front() == '@') {
                rest.remove_prefix(1);
            } else if (!parseQuoted(rest, name)) {
                registryReportLine(path, reportLine, "bad value name");
                continue;
            }
            rest = trim(rest);
            if (rest.empty() || rest.front() != '=') {
                registryReportLine(path, reportLine, "no '=' after the value name");
                continue;
            }
            DWORD type = REG_NONE;
            std::vector<BYTE> data;
            if (const char* reason = parseValueData(rest.substr(1), type, data)) {
                registryReportLine(path, reportLine, reason);
                continue;
            }
            if (current == nullptr) {
                registryReportLine(path, reportLine, "value outside a key section");
                continue;
            }
            registryPutValue(*current, name, type, data.data(), data.size());
            continue;
        }
        registryReportLine(path, reportLine, "not a section, value or comment");
    }
    return RegistryLoad::Loaded;
}

std::string registryFileFormat(const RegistryKey& root) {
    std::string out = registryHeader;
    out += "\n\n";
    std::string path = registryRootName;
    appendKey(out, root, path, true);
    return out;
}

bool registryFileSave(const std::string& path, const RegistryKey& root) {
    if (path.empty()) {
        OutputDebugStringA("registry: no home folder to keep the settings in; not saved\n");
        return false;
    }
    std::string folder = path.substr(0, path.rfind('/'));
    if (!makeFolders(folder)) {
        registryReport("registry: cannot create the folder %s: %s; not saved\n", folder, std::strerror(errno));
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        registryReport("registry: cannot write in %s: %s; not saved\n", folder, std::strerror(errno));
        return false;
    }
    bool written = writeAll(fd, registryFileFormat(root)) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        if (written) saved = errno;
        unlink(temporary.c_str());
        registryReport("registry: cannot write %s: %s; not saved\n", path, std::strerror(saved));
        return false;
    }
    // Make the rename itself survive a crash.
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}
