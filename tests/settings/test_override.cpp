// Setting values for one run: written over the stored ones in a volatile
// registry, they reach settingsLoad and never the user's file.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/registry.h"
#include "platform/win32.h"
#include "settings/settings.h"
#include "settings/settings_override.h"

namespace {

// Has no NativeResolution line. Delay 2 and VideoMode 0 differ from the 7 and 1 that the first
// test gives.
const char storedFile[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\r\n"
    "\"WaveLength\"=dword:00000001\r\n"
    "\"WaveFrequency\"=dword:00000002\r\n"
    "\"PoolSize\"=dword:00000009\r\n"
    "\"Delay\"=dword:00000002\r\n"
    "\"VideoMode\"=dword:00000000\r\n";

// Binary mode keeps the \r\n pairs, so the text can be compared byte for byte with storedFile. A
// file that cannot be opened gives an empty string.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsOverrideTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/veltrane-override-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        registrySetVolatile(false);
        // Comes after the environment is set, so that what the registry reads next is looked up in
        // the new folder.
        registryReset();
    }
    void TearDown() override {
        registrySetVolatile(false);
        registryReset();
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path file() const { return folder / "veltrane" / "registry.reg"; }
    // Writes the file behind the registry's back, so call it before the registry is first used in
    // a test.
    void store() {
        std::filesystem::create_directories(folder / "veltrane");
        std::ofstream(file(), std::ios::binary) << storedFile;
    }
    std::filesystem::path folder;
};

// 0xDEAD stands for a missing key as well as a missing value: the query's status is ignored, and
// value then keeps what it started with.
DWORD readDword(const char* name) {
    HKEY key = nullptr;
    DWORD value = 0xDEAD, type = 0, size = sizeof value;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xDEAD;
    RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return value;
}

TEST_F(SettingsOverrideTest, GivenValuesWinTheOthersStayAndTheFileIsUntouched) {
    store();
    registrySetVolatile(true);
    SettingsOverride values;
    settingsOverrideClear(&values);
    values.delay = 7;
    values.videoMode = 1;
    // Zero counts as a given value here and has to be written like the others.
    values.nativeResolution = 0;
    ASSERT_TRUE(settingsOverrideAny(values));
    ASSERT_TRUE(settingsOverrideApply(values));
    settingsLoad();
    EXPECT_EQ(saverSettings.Delay, 7);
    EXPECT_EQ(saverSettings.VideoMode, 1);
    EXPECT_EQ(saverSettings.PoolSize, 9);
    EXPECT_EQ(saverSettings.WaveLength, 1);
    EXPECT_EQ(saverSettings.WaveFrequency, 2);
    EXPECT_EQ(readDword("NativeResolution"), 0u);
    EXPECT_EQ(readAll(file()), storedFile);
}

// The registry is not volatile in this test, so a stray write could show up as a file.
TEST_F(SettingsOverrideTest, NoValueGivenWritesNothing) {
    SettingsOverride values;
    settingsOverrideClear(&values);
    EXPECT_FALSE(settingsOverrideAny(values));
    EXPECT_TRUE(settingsOverrideApply(values));
    EXPECT_EQ(readDword("Delay"), 0xDEADu);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SettingsOverrideTest, EachValueReachesItsOwnName) {
    struct Case {
        // A pointer to member lets one loop set a different field in each round.
        int32_t SettingsOverride::*slot;
        const char* name;
    } cases[] = {
        {&SettingsOverride::waveLength, "WaveLength"}, {&SettingsOverride::waveFrequency, "WaveFrequency"},
        {&SettingsOverride::poolSize, "PoolSize"},     {&SettingsOverride::delay, "Delay"},
        {&SettingsOverride::videoMode, "VideoMode"},   {&SettingsOverride::nativeResolution, "NativeResolution"},
    };
    registrySetVolatile(true);
    for (const Case& c : cases) {
        // Without this the 1 written in an earlier round would still be read in the next.
        registryReset();
        SettingsOverride values;
        settingsOverrideClear(&values);
        values.*(c.slot) = 1;
        ASSERT_TRUE(settingsOverrideApply(values));
        // Reads six names for each of six slots: the one set gives 1, the other five the missing
        // mark.
        for (const Case& other : cases)
            EXPECT_EQ(readDword(other.name), other.slot == c.slot ? 1u : 0xDEADu) << c.name << " " << other.name;
    }
}

}  // namespace
