// The registry file's text: reading it into a tree, and writing changes back
// into it with every other line kept byte for byte. The storage around it
// (locking, the atomic write) is registry_file.cpp.
#include "platform/linux/names.h"
#include "platform/linux/registry_tree.h"

#include <cstdio>
#include <cstring>

namespace {

// Both entry points share one line parser, parseDocument, which fills a tree of keys and values
// from decoded text. Loading keeps just the tree. Applying changes parses the current bytes again,
// this time also recording the byte range and key of each line, works out which lines to replace
// and where to insert, and then builds the new text in one pass. The recorded ranges join without
// gaps, so copying them in order gives back the decoded text. Reading and writing must stay exact
// opposites: what appendValue writes, parseValueData has to turn back into the same type and
// bytes.
const char registryHeader[] = "Windows Registry Editor Version 5.00";
// Accepted when reading; a file started from nothing gets the other header.
const char registryOldHeader[] = "REGEDIT4";
// To other readers of the format this is a comment. It counts as a key's class only on the line
// directly after the section header.
const char registryClassPrefix[] = ";class=";
// Garbage text would otherwise give one report per line.
constexpr int registryReportedLines = 5;
// The first few skipped lines of a file one by one, then how many more.
struct LineReporter {
    // A reference, so the name must outlive the reporter. An empty name silences all reports.
    const std::string& source;
    int skipped = 0;

    void line(int number, const char* reason) {
        // The count goes on past the limit because finish() needs it: with 8 skipped lines, five
        // are reported one by one and finish() says "3 more".
        if (source.empty() || ++skipped > registryReportedLines) return;
        char message[1024];
        std::snprintf(message, sizeof message, "registry: %s:%d: line skipped: %s\n", source.c_str(), number, reason);
        OutputDebugStringA(message);
    }
    void finish() const {
        if (source.empty() || skipped <= registryReportedLines) return;
        char message[1024];
        std::snprintf(message, sizeof message,
                      "registry: %s: %d more lines skipped; they stay in the file as they are\n", source.c_str(),
                      skipped - registryReportedLines);
        OutputDebugStringA(message);
    }
};

// Returns a view into the caller's characters, so it lives no longer than they do. Carriage
// returns are not removed here; the line reader takes them off first.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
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
    // Starts at 2 to pass over the byte-order mark, which the caller has already checked. An odd
    // last byte is half a unit and is dropped.
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        // The BYTE casts matter: where char is signed, a byte from 0x80 up would otherwise spread
        // its sign over the whole unit.
        uint32_t unit = static_cast<BYTE>(raw[i]) | (static_cast<BYTE>(raw[i + 1]) << 8);
        uint32_t code = unit;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < raw.size()) {
            uint32_t low = static_cast<BYTE>(raw[i + 2]) | (static_cast<BYTE>(raw[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of i passes over the second half.
                code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // Just the first half is replaced. i stays put, so the unit after it is still
                // decoded by itself.
                code = 0xFFFD;
            }
        } else if (unit >= 0xD800 && unit < 0xE000) {
            // A second half without a first, or a first half at the very end. Encoding it as it
            // stands would make invalid UTF-8.
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // Three bytes, of 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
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
    // On failure text is unchanged, but out may hold the part read so far.
    if (text.empty() || text.front() != '"') return false;
    out.clear();
    size_t i = 1;
    while (i < text.size()) {
        // Plain runs at once: a value may be megabytes long.
        size_t special = text.find_first_of("\"\\", i);
        // No closing quote on this line. Strings cannot run over lines, which is why
        // storableAsString refuses line breaks.
        if (special == std::string_view::npos) return false;
        out.append(text.data() + i, special - i);
        i = special;
        if (text[i] == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
        // Other escapes are refused, not guessed: "C:\temp" with a single backslash is an error
        // and has to be written "C:\\temp".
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
    // No digits at all is valid: "hex:" is a value with empty data, and appendValue writes it that
    // way.
    if (text.empty()) return true;
    while (true) {
        // Spaces may stand around the commas, for instance where continued lines were joined.
        // After a trailing comma nothing is left here, so "01," fails the length check.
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
        // Anything but blanks after the closing quote refuses the whole value.
        if (!parseQuoted(text, value) || !trim(text).empty()) return "bad string value";
        type = REG_SZ;
        data.assign(value.begin(), value.end());
        // The text leaves out the terminating zero, but the data counts it: "ab" is stored as 3
        // bytes. appendValue takes it off again.
        data.push_back(0);
        return nullptr;
    }
    if (namesStartNoCase(text, "dword:")) {
        std::string_view digits = text.substr(6);
        // Eight digits of 4 bits fill the 32-bit value exactly, so the loop below cannot overflow.
        if (digits.empty() || digits.size() > 8) return "bad dword value";
        uint32_t value = 0;
        for (char c : digits) {
            int digit = hexDigit(c);
            if (digit < 0) return "bad dword value";
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        type = REG_DWORD;
        // Lowest byte first: dword:00000102 is stored as 02 01 00 00.
        data.assign({static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                     static_cast<BYTE>(value >> 24)});
        return nullptr;
    }
    if (namesStartNoCase(text, "hex:")) {
        type = REG_BINARY;
        return parseHexBytes(text.substr(4), data) ? nullptr : "bad hex value";
    }
    if (namesStartNoCase(text, "hex(")) {
        size_t close = text.find("):");
        // The type number starts at index 4, so a parenthesis at 4 means no digits and one beyond
        // 12 means more than eight.
        if (close == std::string_view::npos || close == 4 || close > 12) return "bad hex value";
        uint32_t valueType = 0;
        for (char c : text.substr(4, close - 4)) {
            int digit = hexDigit(c);
            if (digit < 0) return "bad hex value";
            valueType = valueType * 16 + static_cast<uint32_t>(digit);
        }
        // Any number is taken as the type, and the bytes are stored as written: unlike a quoted
        // string, hex(1) gets no terminating zero added. A hex(4) value of four bytes is a
        // REG_DWORD and is written back in the dword form when it changes.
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
    // The last bracket closes the header, so a key name may contain one: [HKEY_CURRENT_USER\a]b]
    // names the key "a]b".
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
    // Without a backslash the path is the root itself; both loops below are then passed over and
    // the root is returned.
    size_t separator = path.find('\\');
    if (!namesEqualNoCase(path.substr(0, separator), registryRootName)) {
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
            // An empty name comes from a doubled or trailing backslash. The length is counted in
            // bytes of UTF-8, not in characters.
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
    // Walks the names checked above. separator doubles as the loop condition: it becomes npos once
    // the last name has been taken.
    while (separator != std::string_view::npos) {
        separator = names.find('\\');
        std::string_view name = names.substr(0, separator);
        // An existing key is used again, so several sections for the same key add up to one.
        RegistryKey* child = registryFindChild(*key, name);
        key = child != nullptr ? child : &registryAddChild(*key, name);
        if (separator != std::string_view::npos) names.remove_prefix(separator + 1);
    }
    return key;
}

// Only hex values go on over several lines.
bool isHexValueLine(std::string_view line) {
    // Needed just to step over the quoted name. The test keeps a comment or a broken line that
    // ends in a backslash from swallowing the line after it.
    std::string name;
    if (line.empty()) return false;
    if (line.front() == '@')
        line.remove_prefix(1);
    else if (!parseQuoted(line, name))
        return false;
    line = trim(line);
    return !line.empty() && line.front() == '=' && namesStartNoCase(trim(line.substr(1)), "hex");
}

// Other covers blank lines, comments, the file header and skipped lines. They carry no key, so no
// change can match them; they are copied as they are.
enum class LineKind { Other, Section, Class, Value };

// One line of the file as read (several for a continued hex value).
struct DocumentLine {
    size_t begin = 0;  // in the text, line breaks included
    size_t end = 0;
    LineKind kind = LineKind::Other;
    // Points into the tree filled by the same parse and is compared by address, so that tree must
    // stay in place while the lines are used.
    RegistryKey* key = nullptr;
    std::string valueName;
    // An index into the list of lines, not a position in the text. New values are inserted after
    // this line.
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
    // Tested after any conversion. Left in the text, the mark would keep the first line from
    // matching a header.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        prefix.assign(text, 0, 3);
        text.erase(0, 3);
    }
}

void parseDocument(std::string_view text, RegistryKey& root, std::vector<DocumentLine>* lines,
                   const std::string& source) {
    // The tree is emptied first, so pointers to keys from an earlier parse into it no longer hold.
    root = RegistryKey();
    root.name = registryRootName;
    LineReporter reporter{source};
    // Null until a section is accepted, and again after a refused one, which is how values without
    // a key are noticed.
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
        // Counts physical lines, continuation lines included, so reported numbers agree with a
        // text editor.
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
                // The value ends at the first line without a backslash; a blank line ends it too.
                if (more.empty() || more.back() != '\\') break;
                joined.pop_back();
            }
            // line now refers to joined, which is why joined is declared outside the loop.
            line = joined;
        }
        entry.end = at;
        // Called once for each entry, because it moves the entry away. Every path through the loop
        // must reach it, or the bytes of that line would be lost on saving.
        auto keep = [&](LineKind kind) {
            if (lines == nullptr) return;
            entry.kind = kind;
            entry.key = kind == LineKind::Other ? nullptr : current;
            if (kind == LineKind::Section) {
                currentSection = lines->size();
                // A section without values takes insertions right after its header. Each class or
                // value line moves the mark on, while blank lines and comments do not, so new
                // values land before the gap that ends the section.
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
        // A first line that is no header is reported, and then still read as content.
        if (!sawContent) {
            sawContent = true;
            if (line == registryHeader || line == registryOldHeader) {
                keep(LineKind::Other);
                continue;
            }
            reporter.line(reportLine, "missing \"Windows Registry Editor Version 5.00\" header");
        }
        if (line.front() == ';') {
            // A blank line or another comment in between clears justAfterSection, and the text is
            // then an ordinary comment.
            bool isClass = justAfterSection && current != nullptr && namesStartNoCase(line, registryClassPrefix);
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
            // Stays empty for '@', the key's default value.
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
            // Must come before name is moved into the entry on the next line.
            registryPutValue(*current, name, type, data.data(), data.size());
            entry.valueName = std::move(name);
            keep(LineKind::Value);
            continue;
        }
        skip("not a section, value or comment");
    }
    reporter.finish();
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    // Escapes exactly the two characters parseQuoted accepts after a backslash: a\b is written
    // "a\\b".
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
    // Stops before the last byte, which is the terminating zero checked above. A zero further in
    // would be lost or misread, so such data is written as hex(1).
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
    // A REG_DWORD of any other length falls through to hex(4), which keeps its bytes.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        // The top byte is widened to unsigned first: shifted as an int, a value from 0x80 up would
        // reach the sign bit.
        uint32_t dword =
            value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | (static_cast<uint32_t>(value.data[3]) << 24);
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
        // All bytes go on one line, so replacing a continued hex value turns its several lines
        // into one.
        for (size_t i = 0; i < value.data.size(); ++i) {
            if (i != 0) out += ',';
            out += digits[value.data[i] >> 4];
            out += digits[value.data[i] & 15];
        }
    }
    out += lineEnd;
}

void appendKeyPath(std::string& out, const RegistryKey& key) {
    // The root ends the recursion. Parents are written first, so the path reads from the root
    // down.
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
    // made is set but never cleared here, so callers start it at false. It then tells whether the
    // key itself was missing: a missing parent means a missing child.
    if (key.parent == nullptr) return root;
    RegistryKey& parent = sameKeyIn(root, *key.parent, made);
    if (RegistryKey* child = registryFindChild(parent, key.name)) return *child;
    made = true;
    return registryAddChild(parent, key.name);
}

// The size is compared first because the subtraction would wrap around for a text shorter than the
// end.
bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void registryTextLoad(std::string_view bytes, RegistryKey& root, const std::string& source) {
    std::string prefix;
    std::string text;
    decodeText(bytes, prefix, text);
    parseDocument(text, root, nullptr, source);
}

std::string registryTextApply(std::string_view bytes, const RegistryChanges& changes) {
    std::string prefix;
    std::string text;
    decodeText(bytes, prefix, text);
    RegistryKey disk;
    std::vector<DocumentLine> lines;
    // The empty source keeps this parse silent; the line records are what it is run for.
    parseDocument(text, disk, &lines, std::string());
    // New lines follow the file's own line ends.
    size_t firstBreak = text.find('\n');
    const char* lineEnd =
        firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n" : "\n";

    // The disk key identifies the section, while the memory key supplies the spelling of the path
    // and the class.
    struct NewSection {
        const RegistryKey* disk;
        const RegistryKey* memory;
        std::string values;
    };
    std::vector<NewSection> newSections;
    auto newSectionFor = [&](const RegistryKey* diskKey, const RegistryKey* memoryKey) -> NewSection& {
        // All new values of one key gather in one section. The returned reference holds until the
        // next section is added.
        for (NewSection& section : newSections)
            if (section.disk == diskKey) return section;
        newSections.push_back(NewSection{diskKey, memoryKey, std::string()});
        return newSections.back();
    };
    for (const RegistryKey* key : changes.createdKeys) {
        bool made = false;
        RegistryKey& diskKey = sameKeyIn(disk, *key, made);
        // One section is enough for a key whose parents are missing too: reading
        // [HKEY_CURRENT_USER\a\b] also makes a.
        if (made) newSectionFor(&diskKey, key);
    }

    // These three lists run parallel to lines. The text is not touched until every change has its
    // place, so the recorded positions stay valid.
    std::vector<std::string> replacements(lines.size());
    std::vector<bool> replaced(lines.size(), false);
    std::vector<std::string> insertions(lines.size());
    for (const auto& [key, name] : changes.setValues) {
        const RegistryValue* value = registryFindValue(*key, name);
        // A value no longer in memory has nothing to write; its line in the file, if any, stays.
        if (value == nullptr) continue;
        bool made = false;
        RegistryKey* diskKey = &sameKeyIn(disk, *key, made);
        // The last line of the value is the one the reader keeps.
        size_t valueLine = lines.size();
        // lines.size() means not found. The search goes backwards and on past the key's last
        // section, because the value may stand in an earlier section of the same key. If it stands
        // nowhere, that last section takes it.
        size_t sectionLine = lines.size();
        for (size_t i = lines.size(); i-- > 0 && valueLine == lines.size();) {
            if (lines[i].key != diskKey) continue;
            if (lines[i].kind == LineKind::Value && namesEqualNoCase(lines[i].valueName, value->name))
                valueLine = i;
            else if (lines[i].kind == LineKind::Section && sectionLine == lines.size())
                sectionLine = i;
        }
        if (valueLine != lines.size()) {
            // Cleared first, so a value listed twice among the changes still gives one line.
            replacements[valueLine].clear();
            appendValue(replacements[valueLine], *value, lineEnd);
            replaced[valueLine] = true;
        } else if (sectionLine != lines.size()) {
            // Several new values for one section are appended here in the order of the changes.
            appendValue(insertions[lines[sectionLine].lastOfSection], *value, lineEnd);
        } else {
            // Also reached for a key that was on disk just as a parent in longer paths, without a
            // section of its own.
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
        // With nothing but the byte-order mark written there is no line to end.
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
            // Copied by position, so indentation, spacing and line ends stay as they were.
            out.append(text, lines[i].begin, lines[i].end - lines[i].begin);
        }
        if (!insertions[i].empty()) {
            // The line just written may be the file's last and lack its line break; the new value
            // would otherwise be joined to it.
            endLastLine();
            out += insertions[i];
        }
    }
    // An existing file without a header does not get one; this is for a missing or empty file.
    if (!newSections.empty() && text.empty()) {
        out += registryHeader;
        out += lineEnd;
        out += lineEnd;
    }
    std::string blank = std::string(lineEnd) + lineEnd;
    for (const NewSection& section : newSections) {
        endLastLine();
        // Puts one blank line before the section, unless the text already ends in one, as it does
        // after the header or another new section.
        if (out.size() > prefix.size() && !endsWith(out, blank)) out += lineEnd;
        out += '[';
        appendKeyPath(out, *section.memory);
        out += ']';
        out += lineEnd;
        // Must directly follow the section header, the one place where the parser takes it for a
        // class.
        if (!section.memory->keyClass.empty()) {
            out += registryClassPrefix;
            out += section.memory->keyClass;
            out += lineEnd;
        }
        // Empty for a key created without values: the header alone brings the key back at the next
        // load.
        out += section.values;
        out += lineEnd;
    }
    return out;
}
