// The settings as REG_DWORD values under HKEY_CURRENT_USER\Software\Kessorin\Veltrane.
//
// The registry is outside our control, so a loaded value is trusted only
// after these checks (each failure keeps the safe value and says so on the
// debug output; the registry itself is left as it is):
// - a value whose type is not REG_DWORD or whose size is not 4 bytes keeps
//   its default, so a string is never taken for a number;
// - slider positions outside 0..10 are clamped into that range;
// - a VideoMode other than 0 or 1 becomes 0 (640 x 480);
// - a NativeResolution other than 0 or 1 becomes 1 (the display's own).
// NativeResolution is written with its default when the key is made; the
// dialog's OK writes the five others and leaves it as it is.
// - Delay 10, the slider's last position, gives 60 seconds.
//
// A save sets the five values on one open key and flushes it, so that they
// are stored together or not at all; the closes after it try no second time.
// A failure is reported once, with the file it failed on and why.
#include <cstdio>
#include <string>

#include "platform/registry_location.h"
#include "platform/win32.h"
#include "settings/settings.h"

SaverSettings saverSettings;

const float delayTable[10] = {10.0f, 15.0f, 20.0f, 25.0f, 30.0f, 35.0f, 40.0f, 45.0f, 50.0f, 55.0f};

namespace {

struct StoredValue {
    const char* name;
    int32_t* setting;
    int32_t maximum;
    int32_t invalid;  // what a two-state value other than 0 or 1 becomes
};

// The registry order of the five values, for reading and for writing.
const StoredValue storedValues[5] = {
    {"WaveLength", &saverSettings.WaveLength, SETTINGS_POSITION_MAX, 0},
    {"WaveFrequency", &saverSettings.WaveFrequency, SETTINGS_POSITION_MAX, 0},
    {"PoolSize", &saverSettings.PoolSize, SETTINGS_POSITION_MAX, 0},
    {"Delay", &saverSettings.Delay, SETTINGS_POSITION_MAX, 0},
    {"VideoMode", &saverSettings.VideoMode, 1, 0},
};

const StoredValue nativeValue = {"NativeResolution", &saverSettings.NativeResolution, 1, 1};

char keyClass[] = "hmm";

std::string saveFailure;

void report(const char* format, const char* name, long value, long replacement) {
    char text[160];
    std::snprintf(text, sizeof text, format, name, value, replacement);
    OutputDebugStringA(text);
}

void readValue(HKEY key, const StoredValue& value) {
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    // Read into a local first: after a failed read the buffer's contents are
    // undefined, and a failed read must leave the default in force.
    LSTATUS status = RegQueryValueExA(key, value.name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    if (status == ERROR_FILE_NOT_FOUND) return;  // not stored yet: the default stands
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) {
        report("settingsLoad: value %s is not a 4-byte REG_DWORD (type %ld), keeping %ld\n", value.name,
               static_cast<long>(type), static_cast<long>(*value.setting));
        return;
    }
    int32_t stored = static_cast<int32_t>(data);
    int32_t kept = stored;
    if (value.maximum == 1) {
        if (stored != 0 && stored != 1) kept = value.invalid;
    } else if (stored < 0) {
        kept = 0;
    } else if (stored > value.maximum) {
        kept = value.maximum;
    }
    if (kept != stored) {
        report("settingsLoad: value %s = %ld is out of range, using %ld\n", value.name, static_cast<long>(stored),
               static_cast<long>(kept));
    }
    *value.setting = kept;
}

// The first failure of setting, flushing and closing. withNative: the first
// run, which writes NativeResolution's default too.
LSTATUS writeValuesAndClose(HKEY key, bool withNative) {
    LSTATUS result = ERROR_SUCCESS;
    auto write = [&](const StoredValue& value) {
        DWORD data = static_cast<DWORD>(*value.setting);
        LSTATUS set = RegSetValueExA(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
        if (result == ERROR_SUCCESS) result = set;
    };
    for (const StoredValue& value : storedValues) write(value);
    if (withNative) write(nativeValue);
    LSTATUS flushed = RegFlushKey(key);
    if (result == ERROR_SUCCESS) result = flushed;
    LSTATUS closed = RegCloseKey(key);
    if (result == ERROR_SUCCESS) result = closed;
    return result;
}

bool save(bool withNative) {
    const unsigned reportsBefore = registryFailureReports();
    LSTATUS result = ERROR_SUCCESS;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        result = writeValuesAndClose(key, withNative);
    } else {
        HKEY parent = nullptr;
        DWORD disposition = 0;
        result = RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_PARENT_KEY, 0, keyClass, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &parent, &disposition);
        if (result == ERROR_SUCCESS) {
            result = RegCreateKeyExA(parent, "Veltrane", 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                     nullptr, &key, &disposition);
            if (result == ERROR_SUCCESS) result = writeValuesAndClose(key, withNative);
            LSTATUS closed = RegCloseKey(parent);
            if (result == ERROR_SUCCESS) result = closed;
        }
    }
    if (result == ERROR_SUCCESS) {
        saveFailure.clear();
        return true;
    }
    saveFailure = registryLocation() + ": " + registryFailureReason(result);
    // One line per failed save: the registry's own, when it wrote one.
    if (registryFailureReports() == reportsBefore) {
        std::string line = "settingsSave: the settings were not saved to " + saveFailure + "\n";
        OutputDebugStringA(line.c_str());
    }
    return false;
}

float delaySecondsFor(int32_t position) {
    if (position < 0) position = 0;
    if (position < 10) return delayTable[position];
    return delayTable[9] + 5.0f;
}

}  // namespace

void settingsLoad() {
    saverSettings.WaveFrequency = 5;
    saverSettings.WaveLength = 5;
    saverSettings.PoolSize = 5;
    saverSettings.Delay = 5;
    saverSettings.VideoMode = 0;
    saverSettings.NativeResolution = 1;

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        save(true);
    } else {
        for (const StoredValue& value : storedValues) readValue(key, value);
        readValue(key, nativeValue);
        RegCloseKey(key);
    }
    saverSettings.delaySeconds = delaySecondsFor(saverSettings.Delay);
}

bool settingsSave() { return save(false); }

const std::string& settingsSaveFailure() { return saveFailure; }
