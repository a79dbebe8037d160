// The settings store against an in-memory registry that records every call.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/win32.h"
#include "settings/settings.h"

namespace {

// The type tag and the raw bytes are kept apart so that a test can store a pair that does not fit
// together, such as a REG_DWORD of two bytes.
struct FakeValue {
    DWORD type;
    std::vector<BYTE> bytes;
};

// keyClass is set when RegCreateKeyExA makes a new entry and is left alone when the key exists,
// which lets a test tell a reused key from a fresh one.
struct FakeKey {
    std::string keyClass;
    std::map<std::string, FakeValue> values;
};

// The access asked for at open or create stays with the handle because RegSetValueExA checks it
// before it writes.
struct OpenHandle {
    std::string path;
    REGSAM access;
};

// The fake's whole state sits in one global, since free functions with the Windows signatures have
// no other place to reach it; assigning FakeRegistry{} resets it. Keys are stored flat under their
// full path, beginning with HKCU, so storing a key does not bring its parent into being.
struct FakeRegistry {
    std::map<std::string, FakeKey> keys;
    std::set<std::string> unreadable;    // open with KEY_READ is refused
    std::set<std::string> unwritable;    // open with KEY_ALL_ACCESS is refused
    std::set<std::string> uncreatable;   // RegCreateKeyExA fails
    LSTATUS flushResult = ERROR_SUCCESS;  // what RegFlushKey gives
    // An entry lives from a successful open or create until RegCloseKey, so whatever is left here
    // at the end of a test is a leaked handle.
    std::map<uintptr_t, OpenHandle> handles;
    // Starts above zero, so no handle is null, and counts up, so a closed handle's number does not
    // come back before the next reset.
    uintptr_t nextHandle = 0x100;
    // Lines are added in the order the calls arrive, and refused calls are recorded too. Tests
    // compare the whole list, so an extra call fails them as much as a missing one.
    std::vector<std::string> calls;
    std::vector<std::string> debugLines;
} reg;

// The predefined root has no entry in handles and is tested first. A closed or unknown handle
// gives "?", which then shows in the recorded calls.
std::string pathOf(HKEY key) {
    if (key == HKEY_CURRENT_USER) return "HKCU";
    auto it = reg.handles.find(reinterpret_cast<uintptr_t>(key));
    return it == reg.handles.end() ? "?" : it->second.path;
}

// Compares the exact mask, so a different mix of rights reads "other" and fails against an
// expected call list.
const char* accessName(REGSAM access) {
    return access == KEY_READ ? "KEY_READ" : access == KEY_ALL_ACCESS ? "KEY_ALL_ACCESS" : "other";
}

// The number itself is the handle. It points at nothing and must not be dereferenced; pathOf casts
// it back to look it up.
HKEY newHandle(const std::string& path, REGSAM access) {
    uintptr_t id = reg.nextHandle++;
    reg.handles[id] = {path, access};
    return reinterpret_cast<HKEY>(id);
}

// Writes straight into the map, so preparing a test leaves no trace in reg.calls. The key is
// created if it is missing, with an empty class.
void putDword(const std::string& name, DWORD value) {
    FakeValue v{REG_DWORD, std::vector<BYTE>(4)};
    std::memcpy(v.bytes.data(), &value, 4);
    reg.keys["HKCU\\" SETTINGS_KEY].values[name] = v;
}

// For values putDword cannot make: another type, or a length other than four. A size of zero
// stores an empty value.
void putRaw(const std::string& name, DWORD type, const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    reg.keys["HKCU\\" SETTINGS_KEY].values[name] = {type, std::vector<BYTE>(bytes, bytes + size)};
}

// Looks with find, as operator[] would create the key that is being asked about. On false, *out
// keeps what it held, which is why callers preset it to a number such as 99 that no test stores.
bool storedDword(const std::string& name, DWORD* out) {
    auto key = reg.keys.find("HKCU\\" SETTINGS_KEY);
    if (key == reg.keys.end()) return false;
    auto v = key->second.values.find(name);
    if (v == key->second.values.end() || v->second.type != REG_DWORD || v->second.bytes.size() != 4) return false;
    std::memcpy(out, v->second.bytes.data(), 4);
    return true;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    std::string path = pathOf(key) + "\\" + subKey;
    reg.calls.push_back("open " + std::string(subKey) + " " + accessName(access));
    // A missing key is reported ahead of a refused one, so a test that wants ERROR_ACCESS_DENIED
    // must store the key as well as list its path.
    if (!reg.keys.count(path)) return ERROR_FILE_NOT_FOUND;
    if (access == KEY_READ && reg.unreadable.count(path)) return ERROR_ACCESS_DENIED;
    if (access == KEY_ALL_ACCESS && reg.unwritable.count(path)) return ERROR_ACCESS_DENIED;
    *result = newHandle(path, access);
    return ERROR_SUCCESS;
}

// data and size must both be given, with *size holding the buffer's length on entry; type may be
// null.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    reg.calls.push_back(std::string("query ") + name);
    auto& values = reg.keys[pathOf(key)].values;
    auto it = values.find(name);
    if (it == values.end()) return ERROR_FILE_NOT_FOUND;
    // Set before the length check, so the caller learns the type even when the value does not fit:
    // a nine-byte REG_SZ asked for with a four-byte buffer gives ERROR_MORE_DATA, type REG_SZ and
    // size 9.
    if (type) *type = it->second.type;
    DWORD needed = static_cast<DWORD>(it->second.bytes.size());
    if (needed > *size) {
        // Like the real call, a buffer too small for the value is left with
        // no defined contents.
        std::memset(data, 0xAB, *size);
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (needed != 0) std::memcpy(data, it->second.bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// The call is recorded before the access check, so setCalls() counts refused writes as well.
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    reg.calls.push_back(std::string("set ") + name);
    auto handle = reg.handles.find(reinterpret_cast<uintptr_t>(key));
    // Needs a handle made with exactly KEY_ALL_ACCESS. The predefined root is refused too, as it
    // has no entry in handles.
    if (handle == reg.handles.end() || handle->second.access != KEY_ALL_ACCESS) return ERROR_ACCESS_DENIED;
    reg.keys[handle->second.path].values[name] = {type, std::vector<BYTE>(data, data + size)};
    return ERROR_SUCCESS;
}

// The class, volatility, access and presence of a security descriptor go into the recorded line,
// so the tests' expected strings pin these arguments down.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD) {
    std::string path = pathOf(key) + "\\" + subKey;
    reg.calls.push_back("create " + path + " class=" + (keyClass ? keyClass : "") +
                        (options == REG_OPTION_NON_VOLATILE ? " non-volatile " : " volatile ") +
                        accessName(access) + (security ? " security" : ""));
    // Tested before existence, so a listed path is refused even when the key is already stored.
    if (reg.uncreatable.count(path)) return ERROR_ACCESS_DENIED;
    if (!reg.keys.count(path)) reg.keys[path].keyClass = keyClass ? keyClass : "";
    *result = newHandle(path, access);
    return ERROR_SUCCESS;
}

// RegSetValueExA has already changed the map by the time of a flush. A failing flushResult
// therefore exercises the reporting of a failure and does not undo the values.
LSTATUS RegFlushKey(HKEY key) {
    reg.calls.push_back("flush " + pathOf(key));
    return reg.flushResult;
}

std::string registryLocation() { return "the test registry"; }

// ERROR_ACCESS_DENIED is 5, which is where "failure 5" in the expected messages comes from.
std::string registryFailureReason(LSTATUS status) { return "failure " + std::to_string(status); }
unsigned registryFailureReports() { return 0; }

LSTATUS RegCloseKey(HKEY key) {
    // The path has to be looked up before the erase below, or the line would read "close ?".
    reg.calls.push_back("close " + pathOf(key));
    // erase returns how many entries it removed, so closing the same handle twice gives
    // ERROR_INVALID_HANDLE.
    return reg.handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace {

void recordDebugText(const char* text) {
    reg.debugLines.push_back(text);
}
// Debug output reaches the recorder through the host layer's hook.
struct DebugOutputRecorder {
    // Runs during static initialisation, ahead of the tests. The hook writes into reg, which is
    // defined earlier in this file and so is already constructed; resetting reg later leaves the
    // hook in place.
    DebugOutputRecorder() { debugOutputSetHook(recordDebugText); }
} debugOutputRecorder;

// The order matches the arrays of expected numbers that the tests index alongside it.
// NativeResolution is left out because a save does not write it.
const char* const valueNames[5] = {"WaveLength", "WaveFrequency", "PoolSize", "Delay", "VideoMode"};

class SettingsStore : public ::testing::Test {
protected:
    // Tests that loop over cases also call this directly, so that one case's calls and debug lines
    // do not leak into the next.
    void SetUp() override {
        reg = FakeRegistry{};
        // Garbage in memory, so that a setting left unset shows.
        saverSettings = {-7, -7, -7, -7, -7, -1.0f, -7};
    }
    void TearDown() override { EXPECT_TRUE(reg.handles.empty()) << "registry keys left open"; }

    // NativeResolution is not stored, so a load after this gives it 1 unless the test adds the
    // value itself.
    void storeAll(DWORD waveLength, DWORD waveFrequency, DWORD poolSize, DWORD delay, DWORD videoMode) {
        putDword("WaveLength", waveLength);
        putDword("WaveFrequency", waveFrequency);
        putDword("PoolSize", poolSize);
        putDword("Delay", delay);
        putDword("VideoMode", videoMode);
    }

    // The seconds follow from the position: Delay 5 is 10 + 5 * 5 = 35.
    void expectDefaultsInMemory() {
        EXPECT_EQ(saverSettings.WaveLength, 5);
        EXPECT_EQ(saverSettings.WaveFrequency, 5);
        EXPECT_EQ(saverSettings.PoolSize, 5);
        EXPECT_EQ(saverSettings.Delay, 5);
        EXPECT_EQ(saverSettings.VideoMode, 0);
        EXPECT_FLOAT_EQ(saverSettings.delaySeconds, 35.0f);
    }

    // rfind with position 0 matches at the start of the line alone, so this is a prefix test; the
    // comparison adds 0 or 1.
    int setCalls() const {
        int n = 0;
        for (const auto& c : reg.calls) n += c.rfind("set ", 0) == 0;
        return n;
    }

    // Joined without separators, so a test does not depend on how many hook calls a message was
    // split into.
    std::string debugText() const {
        std::string all;
        for (const auto& line : reg.debugLines) all += line;
        return all;
    }
};

// The expected list shows the fallback: open for reading, open for writing, then create the parent
// and the key. The flush comes before the closes, and the child is closed before its parent.
TEST_F(SettingsStore, FirstRunCreatesTheKeyWithItsParentAndWritesTheDefaults) {
    settingsLoad();

    expectDefaultsInMemory();
    const std::vector<std::string> expected = {
        "open " SETTINGS_KEY " KEY_READ",
        "open " SETTINGS_KEY " KEY_ALL_ACCESS",
        "create HKCU\\Software\\Kessorin class=hmm non-volatile KEY_ALL_ACCESS",
        "create HKCU\\Software\\Kessorin\\Veltrane class=hmm non-volatile KEY_ALL_ACCESS",
        "set WaveLength", "set WaveFrequency", "set PoolSize", "set Delay", "set VideoMode",
        "set NativeResolution",
        "flush HKCU\\Software\\Kessorin\\Veltrane",
        "close HKCU\\Software\\Kessorin\\Veltrane",
        "close HKCU\\Software\\Kessorin",
    };
    EXPECT_EQ(reg.calls, expected);
    const DWORD defaults[5] = {5, 5, 5, 5, 0};
    for (int i = 0; i < 5; ++i) {
        DWORD stored = 99;
        ASSERT_TRUE(storedDword(valueNames[i], &stored)) << valueNames[i];
        EXPECT_EQ(stored, defaults[i]) << valueNames[i];
    }
    DWORD native = 99;
    ASSERT_TRUE(storedDword("NativeResolution", &native));
    EXPECT_EQ(native, 1u);
    EXPECT_EQ(reg.keys["HKCU\\Software\\Kessorin"].keyClass, "hmm");
    EXPECT_EQ(reg.keys["HKCU\\" SETTINGS_KEY].keyClass, "hmm");
}

// The parent is given a different class and a value of its own; both must survive, which shows
// that it was opened and not replaced.
TEST_F(SettingsStore, ExistingParentIsReusedWhenOnlyTheSaverKeyIsMissing) {
    reg.keys["HKCU\\Software\\Kessorin"].keyClass = "other";
    reg.keys["HKCU\\Software\\Kessorin"].values["Unrelated"] = {REG_DWORD, {1, 0, 0, 0}};

    settingsLoad();

    expectDefaultsInMemory();
    EXPECT_EQ(reg.keys["HKCU\\Software\\Kessorin"].keyClass, "other");
    EXPECT_EQ(reg.keys["HKCU\\Software\\Kessorin"].values.size(), 1u);
    DWORD delay = 0;
    ASSERT_TRUE(storedDword("Delay", &delay));
    EXPECT_EQ(delay, 5u);
}

// The list holds no write access, create or set, so loading a complete key changes nothing. Delay
// 9 gives 10 + 9 * 5 = 55 seconds.
TEST_F(SettingsStore, StoredValuesAreReadInOrderAndTheRegistryIsLeftAlone) {
    storeAll(1, 2, 3, 9, 1);

    settingsLoad();

    EXPECT_EQ(saverSettings.WaveLength, 1);
    EXPECT_EQ(saverSettings.WaveFrequency, 2);
    EXPECT_EQ(saverSettings.PoolSize, 3);
    EXPECT_EQ(saverSettings.Delay, 9);
    EXPECT_EQ(saverSettings.VideoMode, 1);
    EXPECT_FLOAT_EQ(saverSettings.delaySeconds, 55.0f);
    const std::vector<std::string> expected = {
        "open " SETTINGS_KEY " KEY_READ", "query WaveLength", "query WaveFrequency", "query PoolSize",
        "query Delay", "query VideoMode", "query NativeResolution", "close HKCU\\" SETTINGS_KEY,
    };
    EXPECT_EQ(reg.calls, expected);
    EXPECT_EQ(saverSettings.NativeResolution, 1) << "missing: the display's resolution";
    EXPECT_TRUE(reg.debugLines.empty()) << debugText();
}

// A missing value is silent, unlike one of the wrong type or range, which is reported.
TEST_F(SettingsStore, MissingValueKeepsItsDefaultAndIsNotWrittenBack) {
    storeAll(2, 2, 2, 2, 1);
    reg.keys["HKCU\\" SETTINGS_KEY].values.erase("Delay");

    settingsLoad();

    EXPECT_EQ(saverSettings.Delay, 5);
    EXPECT_FLOAT_EQ(saverSettings.delaySeconds, 35.0f);
    EXPECT_EQ(saverSettings.WaveLength, 2);
    EXPECT_EQ(saverSettings.VideoMode, 1);
    EXPECT_EQ(setCalls(), 0);
    EXPECT_EQ(reg.keys["HKCU\\" SETTINGS_KEY].values.count("Delay"), 0u);
    EXPECT_TRUE(reg.debugLines.empty()) << debugText();
}

TEST_F(SettingsStore, EveryDelayPositionGivesItsSeconds) {
    // 10 to 55 seconds in 5-second steps; the slider's last position goes on
    // to 60.
    const float seconds[11] = {10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
    for (DWORD position = 0; position <= 10; ++position) {
        reg = FakeRegistry{};
        storeAll(5, 5, 5, position, 0);
        settingsLoad();
        EXPECT_EQ(saverSettings.Delay, static_cast<int32_t>(position));
        EXPECT_FLOAT_EQ(saverSettings.delaySeconds, seconds[position]) << "Delay " << position;
    }
}

// stored is unsigned as in the registry while expected is signed as in memory, so a negative case
// is written as a cast: -1 is stored as 0xFFFFFFFF.
struct RangeCase {
    const char* name;
    DWORD stored;
    int32_t expected;
    float expectedSeconds;
};

// The sliders go to the nearer end of 0 to 10, read as signed: 0x7FFFFFFF becomes 10 but
// 0x80000000 is negative and becomes 0. The two switches go to their default instead, so both 2
// and -1 give VideoMode 0 and NativeResolution 1.
TEST_F(SettingsStore, ValuesOutsideTheirRangeAreBroughtIntoItAndReported) {
    const RangeCase cases[] = {
        {"Delay", static_cast<DWORD>(-1), 0, 10.0f},
        {"Delay", 11, 10, 60.0f},
        {"Delay", 0x7FFFFFFFu, 10, 60.0f},
        {"Delay", 0x80000000u, 0, 10.0f},
        {"WaveLength", 99, 10, 35.0f},
        {"WaveFrequency", static_cast<DWORD>(-3), 0, 35.0f},
        {"PoolSize", 1000000, 10, 35.0f},
        {"VideoMode", 2, 0, 35.0f},
        {"VideoMode", static_cast<DWORD>(-1), 0, 35.0f},
        {"NativeResolution", 2, 1, 35.0f},
        {"NativeResolution", static_cast<DWORD>(-1), 1, 35.0f},
    };
    for (const RangeCase& c : cases) {
        SetUp();
        storeAll(5, 5, 5, 5, 0);
        // Must follow storeAll, which would otherwise overwrite the case's value with 5 or 0.
        putDword(c.name, c.stored);
        settingsLoad();
        // A name not matched here falls through to NativeResolution, so a case for a new setting
        // needs its own branch.
        int32_t* field = std::strcmp(c.name, "Delay") == 0           ? &saverSettings.Delay
                         : std::strcmp(c.name, "WaveLength") == 0    ? &saverSettings.WaveLength
                         : std::strcmp(c.name, "WaveFrequency") == 0 ? &saverSettings.WaveFrequency
                         : std::strcmp(c.name, "PoolSize") == 0      ? &saverSettings.PoolSize
                         : std::strcmp(c.name, "VideoMode") == 0     ? &saverSettings.VideoMode
                                                                     : &saverSettings.NativeResolution;
        EXPECT_EQ(*field, c.expected) << c.name << " = " << static_cast<int32_t>(c.stored);
        // The seconds come from the corrected position: a stored 11 becomes 10 and gives 60, not
        // 65. Cases for other settings keep Delay 5 and its 35.
        EXPECT_FLOAT_EQ(saverSettings.delaySeconds, c.expectedSeconds) << c.name;
        EXPECT_NE(debugText().find(c.name), std::string::npos) << "no report for " << c.name;
        EXPECT_EQ(setCalls(), 0) << "the registry is not corrected";
    }
}

TEST_F(SettingsStore, VideoModeOneIsKept) {
    storeAll(5, 5, 5, 5, 1);
    settingsLoad();
    EXPECT_EQ(saverSettings.VideoMode, 1);
}

TEST_F(SettingsStore, NativeResolutionZeroAndOneAreKept) {
    for (DWORD stored : {0u, 1u}) {
        SetUp();
        storeAll(5, 5, 5, 5, 0);
        putDword("NativeResolution", stored);
        settingsLoad();
        EXPECT_EQ(saverSettings.NativeResolution, static_cast<int32_t>(stored));
        EXPECT_TRUE(reg.debugLines.empty()) << debugText();
    }
}

TEST_F(SettingsStore, NativeResolutionThatIsNotADwordKeepsOne) {
    storeAll(5, 5, 5, 5, 0);
    // The two bytes are the digit and its terminator. Taken as a number the text would give 0, so
    // a result of 1 shows it was not converted.
    putRaw("NativeResolution", REG_SZ, "0", 2);
    settingsLoad();
    EXPECT_EQ(saverSettings.NativeResolution, 1);
    EXPECT_NE(debugText().find("NativeResolution"), std::string::npos);
    EXPECT_EQ(setCalls(), 0);
}

// The dialog's OK writes its five values and leaves NativeResolution as the
// registry has it, present or not.
TEST_F(SettingsStore, SaveLeavesNativeResolutionAlone) {
    storeAll(5, 5, 5, 5, 0);
    putDword("NativeResolution", 0);
    // Memory and registry disagree on purpose; if the save wrote this setting, the stored 0 would
    // turn into 1.
    saverSettings.NativeResolution = 1;
    settingsSave();
    DWORD native = 99;
    ASSERT_TRUE(storedDword("NativeResolution", &native));
    EXPECT_EQ(native, 0u);

    reg.keys["HKCU\\" SETTINGS_KEY].values.erase("NativeResolution");
    settingsSave();
    EXPECT_FALSE(storedDword("NativeResolution", &native));
    // Two saves of five values. A sixth write in either would mean NativeResolution was stored
    // after all.
    EXPECT_EQ(setCalls(), 10);
}

struct TypeCase {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
};

// The cases separate the two conditions: the four-byte string and the binary value have the right
// length but the wrong type, while the short dwords have the right type but the wrong length.
TEST_F(SettingsStore, ValueThatIsNotAFourByteDwordKeepsItsDefault) {
    const TypeCase cases[] = {
        {"short string", REG_SZ, {'9', 0}},
        {"four-byte string", REG_SZ, {'4', '2', '0', 0}},
        {"long string", REG_SZ, {'1', '2', '3', '4', '5', '6', '7', '8', 0}},
        {"binary", REG_BINARY, {9, 0, 0, 0}},
        {"two-byte dword", REG_DWORD, {9, 0}},
        {"empty dword", REG_DWORD, {}},
    };
    for (const TypeCase& c : cases) {
        SetUp();
        // Ones differ from the defaults, so a Delay of 5 can only come from the default and a
        // VideoMode of 1 only from the registry.
        storeAll(1, 1, 1, 1, 1);
        putRaw("Delay", c.type, c.bytes.data(), c.bytes.size());
        settingsLoad();
        EXPECT_EQ(saverSettings.Delay, 5) << c.what;
        EXPECT_FLOAT_EQ(saverSettings.delaySeconds, 35.0f) << c.what;
        EXPECT_EQ(saverSettings.VideoMode, 1) << c.what << ": the values after it are still read";
        EXPECT_NE(debugText().find("Delay"), std::string::npos) << c.what;
        EXPECT_EQ(setCalls(), 0) << c.what;
    }
}

// Opening for writing succeeds here, so no key is created and the stored 9 is replaced. Six writes
// are the five values and NativeResolution, which the defaults include though an ordinary save
// does not.
TEST_F(SettingsStore, UnreadableKeyIsRewrittenWithTheDefaultsWhenItCanBeOpenedForWriting) {
    storeAll(1, 1, 1, 9, 1);
    reg.unreadable.insert("HKCU\\" SETTINGS_KEY);

    settingsLoad();

    expectDefaultsInMemory();
    DWORD delay = 0;
    ASSERT_TRUE(storedDword("Delay", &delay));
    EXPECT_EQ(delay, 5u);
    EXPECT_EQ(setCalls(), 6);
}

TEST_F(SettingsStore, KeyThatCanNeitherBeOpenedNorCreatedLeavesTheDefaultsInForce) {
    storeAll(1, 1, 1, 9, 1);
    const std::string path = "HKCU\\" SETTINGS_KEY;
    reg.unreadable.insert(path);
    reg.unwritable.insert(path);
    // Needed besides the two refusals above, because creating an existing key otherwise hands back
    // a writable handle to it.
    reg.uncreatable.insert(path);

    settingsLoad();

    expectDefaultsInMemory();
    EXPECT_EQ(setCalls(), 0);
    DWORD delay = 0;
    ASSERT_TRUE(storedDword("Delay", &delay));
    EXPECT_EQ(delay, 9u) << "the registry is untouched";
    EXPECT_EQ(debugText(), "settingsSave: the settings were not saved to the test registry: failure 5\n");
}

// Once the parent fails, the key below it is not attempted, and there is no close in the list
// because no handle was obtained.
TEST_F(SettingsStore, FailedParentCreationWritesNothing) {
    reg.uncreatable.insert("HKCU\\Software\\Kessorin");

    settingsLoad();

    expectDefaultsInMemory();
    const std::vector<std::string> expected = {
        "open " SETTINGS_KEY " KEY_READ",
        "open " SETTINGS_KEY " KEY_ALL_ACCESS",
        "create HKCU\\Software\\Kessorin class=hmm non-volatile KEY_ALL_ACCESS",
    };
    EXPECT_EQ(reg.calls, expected);
}

TEST_F(SettingsStore, SaveWritesTheSettingsAsTheyStandWithoutTouchingDelaySeconds) {
    storeAll(5, 5, 5, 5, 0);
    // 12.5 matches no slider position, so it survives the save only if delaySeconds is not
    // recomputed there. The load further down does recompute it: 10 + 7 * 5 = 45.
    saverSettings = {0, 10, 3, 7, 1, 12.5f, 1};

    settingsSave();

    const DWORD expected[5] = {0, 10, 3, 7, 1};
    for (int i = 0; i < 5; ++i) {
        DWORD stored = 99;
        ASSERT_TRUE(storedDword(valueNames[i], &stored)) << valueNames[i];
        EXPECT_EQ(stored, expected[i]) << valueNames[i];
    }
    EXPECT_FLOAT_EQ(saverSettings.delaySeconds, 12.5f);
    EXPECT_EQ(reg.calls.front(), "open " SETTINGS_KEY " KEY_ALL_ACCESS");

    settingsLoad();
    EXPECT_EQ(saverSettings.Delay, 7);
    EXPECT_FLOAT_EQ(saverSettings.delaySeconds, 45.0f);
}

// A store that fails says where and why on the debug output, and the
// caller learns of it; the values are flushed together before the close.
TEST_F(SettingsStore, FailedSaveIsReportedWithTheLocationAndTheReason) {
    storeAll(5, 5, 5, 5, 0);
    // The five writes succeed and the flush alone fails, so this shows that the flush result
    // decides what settingsSave returns. The close must still follow.
    reg.flushResult = ERROR_ACCESS_DENIED;

    EXPECT_FALSE(settingsSave());

    const std::vector<std::string> expected = {
        "open " SETTINGS_KEY " KEY_ALL_ACCESS", "set WaveLength", "set WaveFrequency", "set PoolSize", "set Delay",
        "set VideoMode", "flush HKCU\\" SETTINGS_KEY, "close HKCU\\" SETTINGS_KEY,
    };
    EXPECT_EQ(reg.calls, expected);
    EXPECT_EQ(debugText(), "settingsSave: the settings were not saved to the test registry: failure 5\n");
    EXPECT_EQ(settingsSaveFailure(), "the test registry: failure 5");

    // A failure does not stick: with the flush working again, the next save returns true and
    // prints nothing.
    reg.flushResult = ERROR_SUCCESS;
    reg.debugLines.clear();
    EXPECT_TRUE(settingsSave());
    EXPECT_TRUE(reg.debugLines.empty()) << debugText();
}

// One line, as for any failed save.
TEST_F(SettingsStore, FailedKeyCreationIsReportedAsAFailedSave) {
    // No key is stored, so the open fails first with ERROR_FILE_NOT_FOUND, which is 2. The message
    // must carry the 5 from the refused creation, the step that ended the save.
    reg.uncreatable.insert("HKCU\\Software\\Kessorin");

    EXPECT_FALSE(settingsSave());

    EXPECT_EQ(debugText(), "settingsSave: the settings were not saved to the test registry: failure 5\n");
}

}  // namespace
