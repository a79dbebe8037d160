// The saved settings against crashes: a child process saves the settings
// over and over and is killed with SIGKILL at random moments; after every
// kill the file reads back whole with exactly one saved set.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/crt.h"
#include "platform/debug_output.h"
#include "platform/linux/registry.h"
#include "platform/win32.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

std::string debugText;
void captureDebug(const char* text) { debugText += text; }

// Set k of the saves: the four sliders hold k's base-11 digits and the video
// mode its parity, so a set made of two saves' values shows.
void setSettingsFor(int k)
{
    saverSettings.WaveLength = k % 11;
    saverSettings.WaveFrequency = k / 11 % 11;
    saverSettings.PoolSize = k / 121 % 11;
    saverSettings.Delay = k / 1331 % 11;
    saverSettings.VideoMode = k % 2;
}

// The set in the file, or -1 when the five values are not one save's.
int storedSet()
{
    registryReset();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    const char* names[5] = {"WaveLength", "WaveFrequency", "PoolSize", "Delay", "VideoMode"};
    DWORD values[5] = {};
    bool whole = true;
    for (int i = 0; i < 5; ++i) {
        DWORD type = 0, size = 4;
        whole = whole &&
                RegQueryValueExA(key, names[i], nullptr, &type, reinterpret_cast<LPBYTE>(&values[i]), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD && size == 4 && (i == 4 ? values[i] <= 1 : values[i] <= 10);
    }
    RegCloseKey(key);
    if (!whole)
        return -1;
    int k = static_cast<int>(values[0] + 11 * values[1] + 121 * values[2] + 1331 * values[3]);
    return static_cast<int>(values[4]) == k % 2 ? k : -1;
}

class SavedSettings : public ::testing::Test {
protected:
    fs::path folder;

    void SetUp() override
    {
        char name[] = "/tmp/veltrane-saved-settings-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        registryReset();
        debugText.clear();
        debugOutputSetHook(captureDebug);
    }

    void TearDown() override
    {
        debugOutputSetHook(nullptr);
        registryReset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        unsetenv("XDG_CONFIG_HOME");
    }
};

TEST_F(SavedSettings, KilledSavesLeaveTheOldOrANewSetAndOneTemporaryFileAtMost)
{
    // A padding value of 300 kB makes every save take a while.
    const std::string padding(300 * 1000, 'p');
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Padding", 0, REG_SZ, reinterpret_cast<const BYTE*>(padding.c_str()),
                             static_cast<DWORD>(padding.size() + 1)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // How long a child takes to read the file and save once, so that the
    // kills fall before, during and after its first saves in any build.
    setSettingsFor(0);
    registryReset();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(settingsSave());
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const long window = std::max(1000L, static_cast<long>(3 * took.count()));
    ASSERT_EQ(storedSet(), 0);

    const fs::path settingsFolder = folder / "veltrane";
    crtSrand(16);
    int last = 0;
    int changed = 0;
    for (int kill = 0; kill < 200; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            registryReset();
            for (int k = last + 1;; ++k) {
                setSettingsFor(k);
                settingsSave();
            }
        }
        usleep(static_cast<useconds_t>((static_cast<long>(crtRand()) << 15 | crtRand()) % window));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        debugText.clear();
        int now = storedSet();
        ASSERT_GE(now, last) << "the file holds a mixed or an older set";
        EXPECT_EQ(debugText, "") << "the file did not read back cleanly";
        changed += now != last;
        last = now;
        int others = 0;
        for (const auto& entry : fs::directory_iterator(settingsFolder)) {
            const std::string name = entry.path().filename();
            if (name != "registry.reg" && name != "registry.reg.lock") {
                EXPECT_EQ(name, "registry.reg.tmp");
            }
            others += name != "registry.reg" && name != "registry.reg.lock";
        }
        ASSERT_LE(others, 1);
    }
    // The kills fell both between and inside saves.
    EXPECT_GT(changed, 0);
    EXPECT_LT(last, 14641) << "more saves than one set can number";
    registryReset();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Padding", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, padding.size() + 1);
    RegCloseKey(key);
}

}  // namespace
