// The registry over its file: round trips, the file's text, the Win32
// results, and what happens when the file cannot be read or written.
#include <gtest/gtest.h>

#include "platform/linux/registry.h"
#include "platform/win32.h"
#include "tests/platform/support.h"

#include <csignal>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <pthread.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Joins four bytes, lowest first, into one number; data must point to at least four. The top byte
// is widened to DWORD before its shift, because a BYTE is promoted to int and 0xDE << 24 does not
// fit there: EF BE AD DE gives 0xDEADBEEF.
DWORD dwordOf(const BYTE* data) { return data[0] | (data[1] << 8) | (data[2] << 16) | (DWORD(data[3]) << 24); }

// Gives each test its own config folder and a registry that has loaded nothing yet. The
// environment variable, the volatile switch and the loaded tree belong to the whole process, so
// tests of this fixture may share a process one after another but not in parallel threads.
class RegistryTest : public ::testing::Test {
protected:
    // Points the registry at the scratch folder before the reset, so that whatever is loaded next
    // comes from there. The file is read at the first registry call after a reset, which lets a
    // test plant its text first. The config folder is not made here: tests that plant a file
    // create both folder levels themselves, the others leave that to the first save.
    void SetUp() override {
        // With an empty path, config would become /config at the root of the file system. A failed
        // ASSERT here also keeps the test body from running.
        ASSERT_FALSE(scratch.path().empty());
        config = scratch.path() + "/config";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        file = config + "/veltrane/registry.reg";
        registrySetVolatile(false);
        registryReset();
    }
    // Runs after a failed ASSERT in the test body too, so the volatile switch and the tree are not
    // handed on to the next test. The scratch folder goes later, with the fixture's members, so
    // the reset happens while the files are still there.
    void TearDown() override {
        registrySetVolatile(false);
        registryReset();
        unsetenv("XDG_CONFIG_HOME");
    }

    // The settings key as the settings store makes it.
    HKEY createSettingsKey() {
        // Works in two steps, the second relative to the handle of the first, so opening below a
        // handle other than the root is used as well. The caller owns the returned key and has to
        // close it; that close or a flush is what saves the values set on it.
        HKEY parent = nullptr;
        HKEY key = nullptr;
        // An array because the class parameter is a pointer to non-const char, to which a string
        // literal does not convert.
        char hmm[] = "hmm";
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kessorin", 0, hmm, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &parent, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegCreateKeyExA(parent, "Veltrane", 0, hmm, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The child's handle stays usable after its parent's is closed.
        RegCloseKey(parent);
        return key;
    }

    // The reverse of dwordOf: the casts keep the low eight bits of each shift, so 0x0102 becomes
    // 02 01 00 00. Success means that the value is in memory; it is not yet in the file.
    static LSTATUS setDword(HKEY key, const char* name, DWORD value) {
        BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
        return RegSetValueExA(key, name, 0, REG_DWORD, data, 4);
    }

    // Counts the terminating zero as part of the data, as Win32 callers do for REG_SZ: "hello" is
    // stored as 6 bytes. Text with a zero inside would be cut there by strlen.
    static LSTATUS setString(HKEY key, const char* name, const char* text) {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              static_cast<DWORD>(std::strlen(text) + 1));
    }

    // Reads a DWORD the way the settings store does: 4 bytes, type kept.
    static LSTATUS queryDword(const char* keyPath, const char* name, DWORD& value, DWORD& type) {
        // Opens and closes a read-only handle of its own, so each call looks up the whole path
        // again. If the open fails, value and type keep what the caller put in them; if the value
        // is missing, the zeroed buffer makes value 0. The returned status therefore has to be
        // checked before value means anything.
        HKEY key = nullptr;
        LSTATUS opened = RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key);
        if (opened != ERROR_SUCCESS) return opened;
        BYTE data[4] = {};
        // Goes in as the room in the buffer and comes back as the length of the data. A value
        // longer than 4 bytes gives ERROR_MORE_DATA instead of a cut number.
        DWORD size = 4;
        LSTATUS result = RegQueryValueExA(key, name, nullptr, &type, data, &size);
        RegCloseKey(key);
        value = dwordOf(data);
        return result;
    }

    // Owns the folder under which the next two paths lie, and removes it with its contents when
    // the fixture is destroyed.
    ScratchFolder scratch;
    std::string config;
    // Where the registry keeps its file for this XDG_CONFIG_HOME. Tests use it both to plant a
    // text and to look at what was saved.
    std::string file;
};

// The path of the key that createSettingsKey makes, relative to HKEY_CURRENT_USER. The two have to
// stay in step, or the queries look at a different key from the one that was set.
const char settingsKey[] = "Software\\Kessorin\\Veltrane";

// The reset in the middle is what makes this a test of the file: without it the queries could be
// answered from the tree still in memory.
TEST_F(RegistryTest, ValuesSurviveAReloadFromTheFile) {
    HKEY key = createSettingsKey();
    EXPECT_EQ(setDword(key, "WaveLength", 3), ERROR_SUCCESS);
    // The top bit is set, so a sign mix-up in writing or parsing the eight hex digits would show.
    EXPECT_EQ(setDword(key, "Delay", 0xDEADBEEF), ERROR_SUCCESS);
    // Holds both characters that need a backslash in the file, the backslash itself and the quote.
    EXPECT_EQ(setString(key, "Path", "C:\\dir \"x\""), ERROR_SUCCESS);
    RegCloseKey(key);

    registryReset();
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "WaveLength", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 0xDEADBEEFu);

    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &opened), ERROR_SUCCESS);
    char text[64] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(opened, "Path", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_STREQ(text, "C:\\dir \"x\"");
    // The size that comes back counts the terminating zero: 10 characters and 1, so 11.
    EXPECT_EQ(size, std::strlen("C:\\dir \"x\"") + 1);
    RegCloseKey(opened);
}

// Fixes the text exactly, since the same format has to be read back later. Parents come before
// children, values stay in the order they were set, and numbers have eight lower-case hex digits.
TEST_F(RegistryTest, FileHasTheRegistryEditorExportFormat) {
    HKEY key = createSettingsKey();
    setDword(key, "WaveLength", 5);
    setDword(key, "Delay", 10);
    setString(key, "Note", "say \"hi\" \\o/");
    RegCloseKey(key);

    // The class is kept in a comment line, which the format lets other readers ignore. Software
    // has none because it was made only as a missing parent, while the two keys created by name
    // carry the class they were given.
    EXPECT_EQ(readText(file),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Kessorin]\n"
              ";class=hmm\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
              ";class=hmm\n"
              "\"WaveLength\"=dword:00000005\n"
              "\"Delay\"=dword:0000000a\n"
              "\"Note\"=\"say \\\"hi\\\" \\\\o/\"\n"
              "\n");
}

TEST_F(RegistryTest, ClassAndOddValuesSurviveAReadAndRewrite) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    // There is no section for Software alone. The reader still makes that parent, and the rewrite
    // must not add a section for it. The hex(1) line is a REG_SZ holding a line break, and the @
    // line is the key's default value.
    const std::string text =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Kessorin]\n"
        ";class=hmm\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
        ";class=second class\n"
        "\"Blob\"=hex:01,02,ff\n"
        "\"Lines\"=hex(1):61,0a,62,00\n"
        "@=\"default\"\n"
        "\n";
    writeText(file, text);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    BYTE data[8] = {};
    DWORD size = sizeof data, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(data[2], 0xFF);
    // The query before left 3 in size. Without setting it back, the 8 bytes of "default" and its
    // zero would not fit, and the call would give ERROR_MORE_DATA.
    size = sizeof data;
    // A null name asks for the default value, the one the file writes as @.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_STREQ(reinterpret_cast<char*>(data), "default");
    // A new value joins its key's section; every other line stays as it was.
    EXPECT_EQ(setDword(key, "Delay", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    std::string expected = text;
    // The last "\n\n" is the end of the @ line followed by the blank line. One past its start lies
    // between the two, so the new value is expected after the section's last value and before the
    // blank line.
    expected.insert(expected.rfind("\n\n") + 1, "\"Delay\"=dword:00000001\n");
    EXPECT_EQ(readText(file), expected);
}

TEST_F(RegistryTest, ReadsContinuedHexLinesWindowsLineEndsAndUtf16) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    // The backslash at the end of the hex line joins it to the next one, whose indent is ignored,
    // so Long is the four bytes 01 02 03 04.
    std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\r\n"
        "\"Long\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"Delay\"=dword:00000007\r\n";
    // FF FE is the byte order mark of little-endian UTF-16. The loop then puts a zero byte after
    // each character, which is right only because the text is plain ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    writeText(file, utf16);
    // Has to exist before the first registry call below, since that call reads the file and would
    // make any reports.
    DebugCapture debug;
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE data[8] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data[3], 4);
    RegCloseKey(key);
    // Windows line ends, a continued line and the wide encoding are ordinary input, so none of
    // them may be reported as a skipped line.
    EXPECT_EQ(debug.all(), "");
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCase) {
    HKEY key = createSettingsKey();
    setDword(key, "Delay", 4);
    RegCloseKey(key);

    DWORD value = 0, type = 0;
    // Key path and value name are both spelt in another case than the one stored.
    EXPECT_EQ(queryDword("SOFTWARE\\kessorin\\VELTRANE", "dELAY", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 4u);

    // Setting under another spelling replaces the value and keeps its name.
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\KESSORIN\\veltrane", 0, KEY_ALL_ACCESS, &again),
              ERROR_SUCCESS);
    EXPECT_EQ(setDword(again, "DELAY", 8), ERROR_SUCCESS);
    RegCloseKey(again);
    DWORD disposition = 0;
    HKEY created = nullptr;
    // The key is there already, so this opens it. The null class given here does not clear the old
    // one: the text checked below still has its class line.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KESSORIN", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &created, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(created);

    std::string text = readText(file);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n;class=hmm\n\"Delay\"=dword:00000008\n"),
              std::string::npos);
    // The second spellings must not appear anywhere in the file: the first spelling of a key or
    // value is the one that is kept.
    EXPECT_EQ(text.find("DELAY"), std::string::npos);
    EXPECT_EQ(text.find("KESSORIN"), std::string::npos);
}

// The first call makes A, B and C in one go and reports a new key; the same call again finds C and
// reports an existing one. The disposition is about the last key of the path, not its parents.
TEST_F(RegistryTest, CreateMakesMissingParentsAndReportsTheDisposition) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
    // From here the keys must come from the file, so the loop shows that the parents were saved
    // too and did not exist in memory only.
    registryReset();
    for (const char* path : {"Software", "Software\\A", "Software\\A\\B", "Software\\A\\B\\C"}) {
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
        RegCloseKey(key);
    }
}

// "hello" needs 6 bytes with its zero and the buffer has 3. The call fails without writing a part,
// but still puts the needed size in place, so that a caller can try again with enough room.
TEST_F(RegistryTest, TooSmallBufferGivesMoreDataAndTheNeededSize) {
    HKEY key = createSettingsKey();
    setString(key, "Name", "hello");
    BYTE data[3] = {'x', 'y', 'z'};
    DWORD size = sizeof data, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(data[0], 'x');  // nothing written past what fits, nothing at all here
    // No buffer: only the size is asked for.
    size = 0;
    // A null buffer turns the call into a question about type and size, so even a size of 0 going
    // in is a success and not ERROR_MORE_DATA.
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingValuesAndKeysAreNotFound) {
    HKEY key = createSettingsKey();
    // Filled with 9 so that a write by the failing query would be seen.
    BYTE data[4] = {9, 9, 9, 9};
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Delay", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(data[0], 9);
    RegCloseKey(key);
    // Starts as something other than null, so that the check below proves that a failed open sets
    // the handle to null and does not merely leave it alone.
    HKEY missing = reinterpret_cast<HKEY>(uintptr_t(1));
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
}

TEST_F(RegistryTest, StringWhereADwordBelongsReadsBackAsAString) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    writeText(file,
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
              "\"Delay\"=\"7\"\n");
    DWORD value = 0, type = 0;
    // Succeeds because the string's two bytes fit into the four of the buffer. Only the type tells
    // a caller that the number it gets, 0x37 or 55, is the character '7' and not a setting of 7.
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(value, DWORD('7'));  // "7" and its terminating zero
}

// Each bad line is skipped with its file and line number; all else is used.
TEST_F(RegistryTest, MalformedLinesAreSkippedAndTheRestIsUsed) {
    // 600 levels, more than the 512 a path may have. The string must live as long as the table,
    // which keeps only a pointer to its characters.
    std::string deepSection = "[HKEY_CURRENT_USER";
    for (int i = 0; i < 600; ++i) deepSection += "\\k";
    deepSection += "]";
    struct Case {
        const char* line;
        const char* reason;
    };
    // Each reason is a part of the report expected for its line, not the whole text. The rows
    // cover nine digits where eight fit, a lone hex digit, a missing closing quote, an unknown
    // escape, and lines that are well formed but not supported.
    const Case cases[] = {
        {"\"Bad\"=dword:123456789", "bad dword value"},
        {"\"Bad\"=dword:zz", "bad dword value"},
        {"\"Bad\"=\"unterminated", "bad string value"},
        {"\"Bad\"=\"bad \\escape\"", "bad string value"},
        {"\"Bad\"=hex:1,02", "bad hex value"},
        {"\"Bad\" dword:00000001", "no '='"},
        {"\"Bad\"=-", "deletions"},
        {"\"Bad\"=qword:1", "unknown value data"},
        {"[HKEY_LOCAL_MACHINE\\Software]", "only HKEY_CURRENT_USER"},
        {"[HKEY_CURRENT_USER\\Software", "bad section header"},
        {"garbage", "not a section"},
        {deepSection.c_str(), "too deep"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.line);
        registryReset();
        mkdir(config.c_str(), 0700);
        mkdir((config + "/veltrane").c_str(), 0700);
        writeText(file, std::string("Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
                                    "\"WaveLength\"=dword:00000002\n") +
                            bad.line +
                            "\n"
                            "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
                            "\"Delay\"=dword:00000003\n");
        // Placed before the first query of the round, which is when the file is read and the
        // report is made.
        DebugCapture debug;
        DWORD value = 0, type = 0;
        EXPECT_EQ(queryDword(settingsKey, "WaveLength", value, type), ERROR_SUCCESS);
        EXPECT_EQ(value, 2u);
        EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
        EXPECT_EQ(value, 3u);
        // A malformed value is left out altogether; it does not turn into zero or a cut value.
        EXPECT_EQ(queryDword(settingsKey, "Bad", value, type), ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(debug.contains(file + ":5: ")) << debug.all();
        EXPECT_TRUE(debug.contains(bad.reason)) << debug.all();
    }
}

TEST_F(RegistryTest, ValuesOutsideAnyGoodSectionAreSkipped) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    writeText(file,
              "\"Delay\"=dword:00000001\n"
              "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
              "\"WaveLength\"=dword:00000002\n"
              "[HKEY_USERS\\Other]\n"
              "\"Delay\"=dword:00000004\n");
    DebugCapture debug;
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "WaveLength", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(debug.contains(file + ":1: line skipped: missing")) << debug.all();
    EXPECT_TRUE(debug.contains(file + ":1: line skipped: value outside")) << debug.all();
    EXPECT_TRUE(debug.contains(file + ":5: line skipped: value outside")) << debug.all();
}

// Tests run as root, for whom file modes do not stop reading: a folder in
// the file's place cannot be read by anyone.
TEST_F(RegistryTest, UnreadableFileDeniesAccessAndIsLeftAlone) {
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((config + "/veltrane").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    DebugCapture debug;
    // Not null at the start, so the null seen afterwards was set by the failed open.
    HKEY key = reinterpret_cast<HKEY>(uintptr_t(1));
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    // Creating is refused as well as opening. If an unreadable file counted as an empty registry,
    // the next save could replace settings that are still there.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(setDword(HKEY_CURRENT_USER, "Delay", 1), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(debug.contains("cannot read " + file)) << debug.all();
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Neither a lock file nor a temporary file was made beside it: the refusal comes before any
    // attempt to save.
    EXPECT_EQ(folderEntries(config + "/veltrane"), std::vector<std::string>{"registry.reg"});
}

TEST_F(RegistryTest, OversizedFileIsNotLoadedNorOverwritten) {
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((config + "/veltrane").c_str(), 0700), 0);
    writeText(file, "Windows Registry Editor Version 5.00\n");
    // Stretches the file to 64 MiB without writing that much, far above the 16 MiB limit. The
    // valid header in front shows that the size alone is the reason for the refusal.
    ASSERT_EQ(truncate(file.c_str(), 64 * 1024 * 1024), 0);
    DebugCapture debug;
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_TRUE(debug.contains("cannot read " + file)) << debug.all();
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The size is unchanged, so the file was neither cut nor replaced by a new one.
    EXPECT_EQ(info.st_size, 64 * 1024 * 1024);
}

TEST_F(RegistryTest, KeysNestedTooDeeplyAreRefused) {
    std::string path = "Software";
    // Software is level 1 and the loop adds 511 more, which makes 512.
    for (int i = 0; i < 511; ++i) path += "\\k";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);  // 512 levels, the most there may be
    HKEY child = nullptr;
    DebugCapture debug;
    // Level 513, asked for relative to an open key: the limit counts from the root, not from the
    // length of the path given in this call.
    EXPECT_EQ(RegCreateKeyExA(key, "one", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(debug.contains("too deep"));
    RegCloseKey(key);
    // What was saved reads back whole.
    registryReset();
    // The reader has to accept the same depth as the creating call. With a lower limit there, a
    // key could be saved and then be lost at the next start.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, UnwritableFolderFailsTheWriteAndKeepsTheValueInMemory) {
    HKEY key = createSettingsKey();
    ASSERT_EQ(setDword(key, "Delay", 2), ERROR_SUCCESS);
    // Puts a good file in place first, so that there is an old text to compare with after the
    // failed save.
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    const std::string before = readText(file);
    // The folder becomes a plain file: nothing can be created in it.
    ASSERT_EQ(std::rename((config + "/veltrane").c_str(), (config + "/moved").c_str()), 0);
    // A plain file where the folder should be fails for root as well, which a folder without write
    // permission would not.
    writeText(config + "/veltrane", "not a folder");

    DebugCapture debug;
    // Setting succeeds because it changes memory only. The failure shows at the flush, so a caller
    // that needs to know whether its settings were saved has to look at the results of RegFlushKey
    // and RegCloseKey.
    EXPECT_EQ(setDword(key, "Delay", 9), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(debug.contains("not saved")) << debug.all();
    BYTE data[4] = {};
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Delay", nullptr, nullptr, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(dwordOf(data), 9u);
    // The change is still waiting and fails again at the close.
    EXPECT_EQ(RegCloseKey(key), ERROR_ACCESS_DENIED);
    // The old file went along with the renamed folder and must be untouched, and the plain file in
    // the folder's place must not have been replaced.
    EXPECT_EQ(readText(config + "/moved/registry.reg"), before);
    EXPECT_EQ(readText(config + "/veltrane"), "not a folder");
}

// A file size limit (ulimit -f) fails the write as a full disk does: the
// process lives on with SIGXFSZ as it was, the call says so, the old file
// stays. In a child, since with the fault the signal would end the process.
TEST_F(RegistryTest, FileSizeLimitFailsTheSaveWithoutEndingTheProcess) {
    HKEY key = createSettingsKey();
    ASSERT_EQ(setDword(key, "Delay", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    const std::string before = readText(file);
    // signal returns the handler that was set before, so this also checks that the default was in
    // force. The child inherits it, and the default action of SIGXFSZ is to end the process.
    ASSERT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports with a different exit code per step, 10 to 17, because a failed EXPECT in
    // it would not reach the parent's results. It leaves through _exit, which runs no destructors,
    // so it does not remove the scratch folder that the parent still needs.
    if (child == 0) {
        // Drops the tree copied from the parent, so that the child loads the file as a new process
        // would.
        registryReset();
        DebugCapture debug;
        rlimit tight{};
        getrlimit(RLIMIT_FSIZE, &tight);
        // Lowers the soft limit alone. At 100 bytes not even the old text could be written again,
        // let alone the 400 characters set below.
        tight.rlim_cur = 100;
        if (setrlimit(RLIMIT_FSIZE, &tight) != 0) _exit(10);
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) _exit(11);
        if (setString(opened, "Long", std::string(400, 'x').c_str()) != ERROR_SUCCESS) _exit(12);
        // The set above succeeded in memory; the close is the call that writes, and so the one
        // that reports the full disk.
        if (RegCloseKey(opened) != ERROR_DISK_FULL) _exit(13);
        sigset_t mask;
        // With a null second argument this changes nothing and only reads the thread's signal
        // mask.
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        if (sigismember(&mask, SIGXFSZ) || std::signal(SIGXFSZ, SIG_DFL) != SIG_DFL) _exit(14);
        sigset_t pending;
        sigpending(&pending);
        // A SIGXFSZ left pending would strike later, as soon as something unblocked it. The save
        // has to take the signal away as well as put mask and handler back.
        if (sigismember(&pending, SIGXFSZ)) _exit(15);
        const std::string said = debug.all();
        if (said.find("cannot write " + file + ": File too large; not saved\n") == std::string::npos) _exit(16);
        // One failed save gives one line, with no second report for the same cause.
        if (std::count(said.begin(), said.end(), '\n') != 1) _exit(17);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before the exit code, which has a meaning only if the child ended by itself.
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed check number " << WEXITSTATUS(status);
    EXPECT_EQ(readText(file), before);
    // No temporary file is left after the failure. The lock file is expected: it stays beside the
    // registry file between saves.
    EXPECT_EQ(folderEntries(config + "/veltrane"), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(RegistryTest, SavingLeavesNoTemporaryFiles) {
    HKEY key = createSettingsKey();
    for (DWORD i = 0; i < 20; ++i) {
        ASSERT_EQ(setDword(key, "Delay", i), ERROR_SUCCESS);
        ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    }
    RegCloseKey(key);
    EXPECT_EQ(folderEntries(config + "/veltrane"), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
    // The last round sets 19, which is 13 in hex.
    EXPECT_NE(readText(file).find("\"Delay\"=dword:00000013\n"), std::string::npos);
}

TEST_F(RegistryTest, VolatileModeKeepsChangesInMemoryOnly) {
    registrySetVolatile(true);
    HKEY key = createSettingsKey();
    EXPECT_EQ(setDword(key, "Delay", 6), ERROR_SUCCESS);
    RegCloseKey(key);
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 6u);
    // Not even the folder was made, so volatile mode keeps away from the disk altogether when
    // there is nothing to read.
    EXPECT_FALSE(pathExists(config));

    // Over an existing file: read, overridden in memory, never rewritten.
    registrySetVolatile(false);
    // Forgets the values of the first half, so that the next lines start from nothing and write a
    // real file with Delay 1.
    registryReset();
    key = createSettingsKey();
    setDword(key, "Delay", 1);
    RegCloseKey(key);
    const std::string before = readText(file);
    registryReset();
    // Switched on after the reset and before the next query, so the file is read in volatile mode:
    // existing settings are still found, and only saving is off.
    registrySetVolatile(true);
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "Delay", 7), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    // The close after setting 7 reported to nobody and wrote nothing; the file still holds 1 while
    // queries give 7.
    EXPECT_EQ(readText(file), before);
}

TEST_F(RegistryTest, VolatileKeysAreNeverWritten) {
    HKEY key = nullptr;
    // The option belongs to this one key, unlike registrySetVolatile, which concerns the whole
    // registry.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Temp", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "Delay", 6), ERROR_SUCCESS);
    RegCloseKey(key);
    // An ordinary key is saved after the volatile one, so that a file is written for certain.
    // Otherwise the missing name could simply mean that no save took place.
    HKEY kept = createSettingsKey();
    setDword(kept, "Delay", 1);
    RegCloseKey(kept);
    std::string text = readText(file);
    EXPECT_EQ(text.find("Temp"), std::string::npos);
    EXPECT_NE(text.find("Veltrane"), std::string::npos);
}

TEST_F(RegistryTest, FileLivesUnderHomeWhenTheConfigVariableIsUnsetEmptyOrRelative) {
    const std::string home = scratch.path() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    const char* savedHome = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer hold the old text after
    // setenv.
    std::string savedHomeText = savedHome != nullptr ? savedHome : "";
    setenv("HOME", home.c_str(), 1);
    // The null pointer stands for an unset variable. All three cases must end up at the same file
    // below HOME.
    for (const char* variable : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        SCOPED_TRACE(variable != nullptr ? variable : "(unset)");
        if (variable == nullptr)
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", variable, 1);
        // Makes the registry choose its file again; otherwise the path found in the round before
        // could still be in use.
        registryReset();
        DebugCapture debug;
        EXPECT_EQ(setDword(HKEY_CURRENT_USER, "Probe", 1), ERROR_SUCCESS);
        EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
        EXPECT_NE(readText(home + "/.config/veltrane/registry.reg").find("\"Probe\"=dword:00000001"),
                  std::string::npos);
        // Only the relative path is reported. Unset and empty are ordinary ways of having no
        // setting and stay silent.
        EXPECT_EQ(debug.contains("not an absolute path"), variable != nullptr && variable[0] != '\0');
        // Removes this round's file, so that the next round cannot find the value left over from
        // this one.
        std::remove((home + "/.config/veltrane/registry.reg").c_str());
    }
    if (savedHome != nullptr)
        setenv("HOME", savedHomeText.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(RegistryTest, BadArgumentsAndHandlesAreRefused) {
    HKEY key = createSettingsKey();
    BYTE data[4] = {};
    DWORD size = 4;
    // Exists to have an address: the reserved pointer must be null, even if it points to a zero.
    DWORD reserved = 0;
    // A line break in a key name, value name or class could not stand in the file, where each
    // takes part of one line. It is an array because the class parameter is not const.
    char newline[] = "a\nb";
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "Delay", &reserved, nullptr, data, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "Delay", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, "Delay", 1, REG_DWORD, data, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, "Delay", 0, REG_DWORD, nullptr, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, newline, 0, REG_DWORD, data, 4), ERROR_INVALID_PARAMETER);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, newline, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(key, "Child", 0, newline, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(key, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(key, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);

    // A made-up number that no call handed out. It has to be recognised as unknown without being
    // followed as a pointer.
    HKEY bogus = reinterpret_cast<HKEY>(uintptr_t(0x12345));
    EXPECT_EQ(RegSetValueExA(bogus, "Delay", 0, REG_DWORD, data, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);  // closed twice

    // A handle from before a reset does not reach into the new tree.
    HKEY stale = createSettingsKey();
    // Drops the tree while the handle is still open, and the handle becomes invalid with it. Code
    // that keeps a key open across a reset has to open it again.
    registryReset();
    EXPECT_EQ(RegQueryValueExA(stale, "Delay", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(stale), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, HandlesKeepTheAccessTheyWereOpenedWith) {
    HKEY key = createSettingsKey();
    setDword(key, "Delay", 3);
    RegCloseKey(key);
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &reader), ERROR_SUCCESS);
    EXPECT_EQ(setDword(reader, "Delay", 4), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    // A child may ask for full access, but what counts is the handle it is created through, and
    // that one may only read.
    EXPECT_EQ(RegCreateKeyExA(reader, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(reader);
    HKEY writer = nullptr;
    // The opposite case: the right to set does not include the right to query.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_SET_VALUE, &writer), ERROR_SUCCESS);
    BYTE data[4] = {};
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(writer, "Delay", nullptr, nullptr, data, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(writer);
    // Reads through a new handle to make sure that the refused write left the 3 in place.
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
}

TEST_F(RegistryTest, StringsThatALineCannotHoldAreKeptAsHex) {
    HKEY key = createSettingsKey();
    // The line break would split a quoted string over two lines of the file. sizeof counts the
    // terminating zero, so 8 bytes are stored.
    const char twoLines[] = "one\ntwo";
    ASSERT_EQ(RegSetValueExA(key, "Lines", 0, REG_SZ, reinterpret_cast<const BYTE*>(twoLines), sizeof twoLines),
              ERROR_SUCCESS);
    // Two bytes with no terminating zero. The quoted form stands for text with a zero at its end,
    // so in that form the value would come back one byte longer.
    const BYTE unterminated[] = {'a', 'b'};
    ASSERT_EQ(RegSetValueExA(key, "Raw", 0, REG_SZ, unterminated, 2), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string text = readText(file);
    EXPECT_NE(text.find("\"Lines\"=hex(1):6f,6e,65,0a,74,77,6f,00\n"), std::string::npos) << text;
    // The 1 in brackets is the type REG_SZ. Without it the line would be read back as REG_BINARY.
    EXPECT_NE(text.find("\"Raw\"=hex(1):61,62\n"), std::string::npos) << text;
    registryReset();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    char back[16] = {};
    DWORD size = sizeof back, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Lines", nullptr, &type, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_STREQ(back, twoLines);
    RegCloseKey(key);
}


// Values set on an open key wait in memory until the key is closed or
// flushed, and then go to the file together.
TEST_F(RegistryTest, ValuesReachTheFileTogetherWhenTheKeyIsClosedOrFlushed) {
    HKEY key = createSettingsKey();
    ASSERT_EQ(setDword(key, "WaveLength", 1), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key, "Delay", 2), ERROR_SUCCESS);
    // Both values are set and still missing from the file: the successful results above speak of
    // memory alone.
    EXPECT_EQ(readText(file).find("WaveLength"), std::string::npos);
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    std::string text = readText(file);
    EXPECT_NE(text.find("\"WaveLength\"=dword:00000001\n\"Delay\"=dword:00000002\n"), std::string::npos) << text;
    ASSERT_EQ(setDword(key, "Delay", 3), ERROR_SUCCESS);
    // A flush saves what is waiting at that moment. It does not make later changes on the same key
    // go straight to the file.
    EXPECT_EQ(readText(file), text);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_NE(readText(file).find("\"Delay\"=dword:00000003\n"), std::string::npos);
}

// Every line the reader does not take in, and every value line nobody
// changed, is written back byte for byte where it was.
TEST_F(RegistryTest, LinesNotChangedStayInPlaceByteForByte) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    // Mixes lines the reader uses with lines it passes over: another root key, deletions, plain
    // garbage, odd spacing, an upper-case digit and a continued hex value, all with Windows line
    // ends.
    const std::string before =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; kept by hand\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
        "\"Machine\"=dword:00000001\r\n"
        "\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\r\n"
        "\"WaveLength\"  =  dword:0000000A\r\n"
        "\"Gone\"=-\r\n"
        "\"Delay\"=dword:00000001\r\n"
        "what is this\r\n"
        "\"Long\"=hex:01,\\\r\n"
        "  02\r\n";
    // Just the Delay line differs among the old ones. New goes after the last line of its key's
    // section, and Child gets a section of its own at the end. The added lines take the file's
    // Windows line ends, so that the two kinds are not mixed.
    const std::string after = "Windows Registry Editor Version 5.00\r\n"
                              "\r\n"
                              "; kept by hand\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                              "\"Machine\"=dword:00000001\r\n"
                              "\r\n"
                              "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\r\n"
                              "\"WaveLength\"  =  dword:0000000A\r\n"
                              "\"Gone\"=-\r\n"
                              "\"Delay\"=dword:00000009\r\n"
                              "what is this\r\n"
                              "\"Long\"=hex:01,\\\r\n"
                              "  02\r\n"
                              "\"New\"=\"one\"\r\n"
                              "\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane\\Child]\r\n"
                              "\"Inner\"=dword:00000002\r\n"
                              "\r\n";
    writeText(file, before);
    DebugCapture debug;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Delay exists and is changed in its place, while New and Child do not exist and have to be
    // added: the two ways in which a save alters a text.
    EXPECT_EQ(setDword(key, "Delay", 9), ERROR_SUCCESS);
    EXPECT_EQ(setString(key, "New", "one"), ERROR_SUCCESS);
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(setDword(child, "Inner", 2), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(readText(file), after);
    // The file's other root key never reached the tree.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// A section line of 600 levels of 255-character names: refused whole, with
// its values, so that no save can write the keys it names.
TEST_F(RegistryTest, SectionTooDeepLeavesNoKeysAndItsValuesStayText) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    std::string deep = "[HKEY_CURRENT_USER";
    // The name of the first level alone. If the reader made keys while still walking down the
    // path, this one would be left behind when the depth limit stops it.
    std::string firstLevels;
    for (int i = 0; i < 600; ++i) {
        std::string name(255, static_cast<char>('a' + i % 26));
        deep += "\\" + name;
        if (i == 0) firstLevels = name;
    }
    deep += "]\n";
    const std::string before = "Windows Registry Editor Version 5.00\n\n" + deep +
                               "\"Stray\"=dword:00000007\n"
                               "\n"
                               "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
                               "\"Delay\"=dword:00000001\n";
    writeText(file, before);
    DebugCapture debug;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, firstLevels.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(debug.contains(file + ":3: line skipped: key path too deep")) << debug.all();
    EXPECT_TRUE(debug.contains(file + ":4: line skipped: value outside a key section")) << debug.all();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "Stray", 8), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The stray value joins the settings key; the refused lines stay as text.
    EXPECT_EQ(readText(file), before + "\"Stray\"=dword:00000008\n");
}

// A 6 MB string with a carriage return in it cannot be written as a string;
// as nobody changed it, its line is kept as it is instead of growing threefold.
TEST_F(RegistryTest, LongStringWithACarriageReturnIsKeptAsItWas) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    // Written as hex, each byte takes two digits and a comma, so 6,000,000 bytes would become
    // about 18,000,000 characters. That is beyond the 16 MiB limit, and setting an unrelated value
    // would then fail to save.
    std::string big(6 * 1000 * 1000, 'x');
    big[1000] = '\r';
    const std::string before = "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
                               "\"Big\"=\"" + big + "\"\n";
    writeText(file, before);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD size = 0, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Big", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // The value is readable in full, with its terminating zero, although its line could not be
    // written that way again.
    EXPECT_EQ(size, big.size() + 1);
    EXPECT_EQ(setDword(key, "Delay", 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(readText(file), before + "\"Delay\"=dword:00000004\n");
}

// Reader and writer share one size limit that counts the kept lines too: a
// save that would pass it is refused and the old file stays.
TEST_F(RegistryTest, SaveBeyondTheSizeLimitIsRefusedAndTheFileStays) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    const std::string head = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n";
    // The limit of the registry's own reader and writer repeated here; the byte counts below
    // depend on it.
    const size_t limit = 16 * 1024 * 1024;
    // A comment that fills the file to 100 bytes below the limit.
    const std::string before = head + ";" + std::string(limit - 100 - head.size() - 2, 'c') + "\n";
    // The 2 taken off above is for the semicolon and the line break of the comment. This check
    // guards that sum before the test relies on it.
    ASSERT_EQ(before.size(), limit - 100);
    writeText(file, before);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "Delay", 1), ERROR_SUCCESS);  // 23 bytes: fits
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_EQ(readText(file).size(), limit - 100 + 23);
    DebugCapture debug;
    // The new line has 110 bytes: 8 for the name, equals sign and opening quote, 100 for the text,
    // 2 for the closing quote and line break. The file stands 77 below the limit, so it would end
    // 33 above it, at 16777216 + 33 = 16777249.
    EXPECT_EQ(setString(key, "Note", std::string(100, 'n').c_str()), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_DISK_FULL);
    EXPECT_TRUE(debug.contains(file + ": the file would grow to 16777249 bytes, beyond the 16 MiB it may have; not saved"))
        << debug.all();
    EXPECT_EQ(readText(file).size(), limit - 100 + 23);
    // Its result is not checked: the refused Note still waits, so this save cannot succeed either.
    // The reset that follows drops it.
    RegCloseKey(key);
    // What was saved last is read back.
    registryReset();
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
}

TEST_F(RegistryTest, GarbageGivesAFewReportsAndOneCount) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    std::string text = "Windows Registry Editor Version 5.00\n";
    for (int i = 0; i < 2000; ++i) text += "garbage " + std::to_string(i) + "\n";
    writeText(file, text);
    DebugCapture debug;
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_FILE_NOT_FOUND);
    const std::string said = debug.all();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 6) << said;
    EXPECT_TRUE(debug.contains(file + ":2: line skipped")) << said;
    EXPECT_TRUE(debug.contains(file + ":6: line skipped")) << said;
    EXPECT_FALSE(debug.contains(file + ":7: ")) << said;
    EXPECT_TRUE(debug.contains(file + ": 1995 more lines skipped")) << said;
}

// A dotfile manager's link stays a link; its target gets the new text, and
// the temporary file lives beside the target.
TEST_F(RegistryTest, LinkedFileIsWrittenThroughTheLink) {
    const std::string dotfiles = scratch.path() + "/dotfiles";
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((config + "/veltrane").c_str(), 0700), 0);
    writeText(dotfiles + "/veltrane.reg",
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\n"
              "\"Delay\"=dword:00000001\n");
    // A relative link counts from the folder it lies in, so two steps up from config/veltrane lead
    // to the scratch folder. Resolving it from the current directory would miss the target.
    ASSERT_EQ(symlink("../../dotfiles/veltrane.reg", file.c_str()), 0);
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "Delay", 6), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    struct stat info {};
    // lstat looks at the link itself; stat would follow it and could not tell whether a save had
    // put a plain file in its place.
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(readText(dotfiles + "/veltrane.reg").find("\"Delay\"=dword:00000006"), std::string::npos);
    // Nothing is left beside the target. The lock file lies beside the link instead, as the next
    // check shows.
    EXPECT_EQ(folderEntries(dotfiles), std::vector<std::string>{"veltrane.reg"});
    EXPECT_EQ(folderEntries(config + "/veltrane"), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));

    // A link to a file not made yet: the first save makes the target.
    ASSERT_EQ(unlink(file.c_str()), 0);
    // The folder later does not exist either, so the save has to follow a link that leads nowhere
    // yet and make the folder before the file.
    ASSERT_EQ(symlink((dotfiles + "/later/veltrane.reg").c_str(), file.c_str()), 0);
    // Makes the registry look at the new link and forget what it read through the old one.
    registryReset();
    ASSERT_EQ(setDword(HKEY_CURRENT_USER, "Probe", 3), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(readText(dotfiles + "/later/veltrane.reg").find("\"Probe\"=dword:00000003"), std::string::npos);
}

// An interrupted save leaves its one temporary file; the next save replaces
// and removes it.
TEST_F(RegistryTest, StaleTemporaryFileIsRemovedByTheNextSave) {
    mkdir(config.c_str(), 0700);
    mkdir((config + "/veltrane").c_str(), 0700);
    // The temporary file has one fixed name, which is why an old one can be found and replaced.
    // Its text must never be taken for settings.
    writeText(file + ".tmp", "half a file");
    ASSERT_EQ(setDword(HKEY_CURRENT_USER, "Probe", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(folderEntries(config + "/veltrane"), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
    EXPECT_NE(readText(file).find("\"Probe\"=dword:00000001"), std::string::npos);
}

// Another process's save between our read and our save is kept: a save
// applies only our own changes to the file as it is then.
TEST_F(RegistryTest, SaveKeepsWhatAnotherProcessSavedMeanwhile) {
    HKEY key = createSettingsKey();
    ASSERT_EQ(setDword(key, "Delay", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child starts with a copy of the parent's tree. The reset makes it read the file for
        // itself, as an unrelated process would.
        registryReset();
        HKEY other = nullptr;
        bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &other) == ERROR_SUCCESS &&
                  setDword(other, "WaveLength", 7) == ERROR_SUCCESS && setDword(other, "Delay", 8) == ERROR_SUCCESS &&
                  RegCloseKey(other) == ERROR_SUCCESS;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Ours, made later: the other's WaveLength stays, our Delay wins.
    ASSERT_EQ(setDword(key, "Delay", 2), ERROR_SUCCESS);
    // The parent's tree still dates from before the child's save and knows nothing of WaveLength.
    // Writing that tree out whole would lose the 7.
    ASSERT_EQ(setDword(key, "PoolSize", 3), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Makes the checks read the merged file instead of the parent's own memory.
    registryReset();
    DWORD value = 0, type = 0;
    EXPECT_EQ(queryDword(settingsKey, "WaveLength", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(queryDword(settingsKey, "PoolSize", value, type), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
}

// Two processes saving at the same time, each a new value per save: the
// lock serialises them, so not one value is lost.
TEST_F(RegistryTest, TwoWritersAtOnceLoseNothing) {
    HKEY key = createSettingsKey();
    // The key is in the file before the writers start, so both can open it and neither has to
    // create it.
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    constexpr int savesEach = 40;
    pid_t children[2] = {};
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0) {
            // Each child reads the file itself and no longer shares the tree it was forked with.
            registryReset();
            HKEY mine = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &mine) != ERROR_SUCCESS) _exit(1);
            for (int i = 0; i < savesEach; ++i) {
                // The names A0 to A39 and B0 to B39 never clash, so any value that is missing was
                // lost by a save and not replaced by the other writer.
                std::string name = std::string(writer == 0 ? "A" : "B") + std::to_string(i);
                if (setDword(mine, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) _exit(2);
                // A flush after each value makes 40 separate saves per process. With a single save
                // at the end the two would hardly ever meet.
                if (RegFlushKey(mine) != ERROR_SUCCESS) _exit(3);
            }
            _exit(RegCloseKey(mine) == ERROR_SUCCESS ? 0 : 4);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        // Both children have to be finished before the file is read, or values still to come would
        // count as missing.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    registryReset();
    // Counts a wrong number like a missing name, and reports the total once instead of up to 80
    // single failures.
    int missing = 0;
    for (const char* writer : {"A", "B"}) {
        for (int i = 0; i < savesEach; ++i) {
            std::string name = writer + std::to_string(i);
            DWORD value = 0, type = 0;
            if (queryDword(settingsKey, name.c_str(), value, type) != ERROR_SUCCESS || value != DWORD(i)) ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(folderEntries(config + "/veltrane"), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

// A save waits while another process holds the lock, and writes after it.
TEST_F(RegistryTest, SaveWaitsForTheLockHeldByAnotherWriter) {
    HKEY key = createSettingsKey();
    ASSERT_EQ(setDword(key, "Delay", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    // A lock of a descriptor of our own conflicts as another process's would.
    int lock = open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    // The file was opened without O_CREAT, so this also relies on the flush above having made the
    // lock file and left it there.
    ASSERT_GE(lock, 0);
    // LOCK_NB makes the test fail here, instead of hanging, if the registry still held the lock
    // after its save.
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    std::string seenWhileLocked;
    // Reads the file first and unlocks after that, so the text it sees dates from the time the
    // lock was held. The pause gives the flush below time to arrive at the lock.
    std::thread holder([&] {
        usleep(300 * 1000);
        seenWhileLocked = readText(file);
        flock(lock, LOCK_UN);
    });
    ASSERT_EQ(setDword(key, "Delay", 2), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    // Needed before seenWhileLocked is read, which the thread writes, and before the descriptor it
    // unlocks is closed.
    holder.join();
    close(lock);
    EXPECT_NE(seenWhileLocked.find("\"Delay\"=dword:00000001"), std::string::npos) << seenWhileLocked;
    EXPECT_NE(readText(file).find("\"Delay\"=dword:00000002"), std::string::npos);
    RegCloseKey(key);
}

// Files that end without a line break, in a carriage return or in a hex
// line's backslash (a line break after it or not): what a save adds after
// them starts a line of its own.
TEST_F(RegistryTest, AddingAfterAnUnendedLastLineKeepsThatLine) {
    struct Case {
        const char* ending;
        // True where the unended line is still a good value and must read back as 5, false where
        // it is malformed and has to stay so.
        bool isValue;
    };
    // hex(4) is a DWORD given as bytes, lowest first, so 05,00,00,00 is 5. A backslash at the end
    // announces a next line; if the added text simply followed, it would be taken as more hex
    // digits and both values would be spoilt.
    const Case cases[] = {{"\"Last\"=dword:00000005", true},
                          {"\"Last\"=dword:00000005\r", true},
                          {"\"Last\"=hex(4):05,00,00,00\\", true},
                          {"\"Last\"=hex(4):05,00,\\\r\n  00,00\\\r\n", true},
                          {"\"Last\"=hex(4):05,00,00,00\\\n", true},
                          {"\"Bad\"=hex:\\\\\\", false}};
    for (const auto& [ending, isValue] : cases) {
        SCOPED_TRACE(ending);
        registryReset();
        mkdir(config.c_str(), 0700);
        mkdir((config + "/veltrane").c_str(), 0700);
        writeText(file, std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\r\n") +
                            ending);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        EXPECT_EQ(setDword(key, "Delay", 4), ERROR_SUCCESS);
        // Delay goes directly after the unended line, in the same section. Top belongs to the root
        // key and needs a section of its own, so both ways of adding text are used.
        EXPECT_EQ(setDword(HKEY_CURRENT_USER, "Top", 6), ERROR_SUCCESS);
        // Closing this key also saves Top, which was set on the root handle: a save takes the
        // changes that wait in the whole tree.
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        registryReset();
        DebugCapture debug;
        DWORD value = 0, type = 0;
        if (isValue) {
            EXPECT_EQ(queryDword(settingsKey, "Last", value, type), ERROR_SUCCESS);
            EXPECT_EQ(value, 5u);
        }
        EXPECT_EQ(queryDword(settingsKey, "Delay", value, type), ERROR_SUCCESS);
        EXPECT_EQ(value, 4u);
        // An empty path opens the root key itself.
        EXPECT_EQ(queryDword("", "Top", value, type), ERROR_SUCCESS);
        EXPECT_EQ(value, 6u);
        // One comparison for both kinds of row: no line may be skipped on rereading where the
        // ending was a good value, and the bad line must still be reported, which shows that it
        // was neither repaired nor dropped.
        EXPECT_EQ(debug.all().find("line skipped") == std::string::npos, isValue) << debug.all();
    }
}

}  // namespace
