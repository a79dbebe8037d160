/*
 * Writes the values given for one run into the saver's registry key, where a later settingsLoad
 * finds them. No range is checked here: a delay of 15 is written as 15 and clamped to 10 on
 * loading.
 */
#include "settings/settings_override.h"

#include "platform/win32.h"
#include "settings/settings.h"

namespace {

struct Named {
    const char* name;
    int32_t value;
};

}  // namespace

void settingsOverrideClear(SettingsOverride* values) {
    values->waveLength = values->waveFrequency = values->poolSize = values->delay = -1;
    values->videoMode = values->nativeResolution = -1;
}

bool settingsOverrideAny(const SettingsOverride& v) {
    return v.waveLength >= 0 || v.waveFrequency >= 0 || v.poolSize >= 0 || v.delay >= 0 || v.videoMode >= 0 ||
           v.nativeResolution >= 0;
}

bool settingsOverrideApply(const SettingsOverride& v) {
    // With nothing given the key is not even created, so settingsLoad can still recognise a first
    // run and store the defaults.
    if (!settingsOverrideAny(v)) return true;
    const Named values[] = {
        {"WaveLength", v.waveLength}, {"WaveFrequency", v.waveFrequency}, {"PoolSize", v.poolSize},
        {"Delay", v.delay},           {"VideoMode", v.videoMode},         {"NativeResolution", v.nativeResolution},
    };
    HKEY key = nullptr;
    DWORD disposition = 0;
    // An array rather than a literal, because the call takes a non-const string.
    char keyClass[] = "hmm";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition) != ERROR_SUCCESS) {
        OutputDebugStringA("settingsOverrideApply: cannot open the settings key; the stored settings apply\n");
        return false;
    }
    for (const Named& entry : values) {
        // Zero is a real setting, so only negative values count as not given.
        if (entry.value < 0) continue;
        const DWORD data = static_cast<DWORD>(entry.value);
        RegSetValueExA(key, entry.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    }
    RegCloseKey(key);
    return true;
}
