// The settings kept in the current user's registry: the dialog's five, and
// NativeResolution, which only the registry editor changes.
#pragma once

#include <cstdint>
#include <string>

struct SaverSettings {
    int32_t WaveLength;
    int32_t WaveFrequency;
    int32_t PoolSize;
    int32_t Delay;
    int32_t VideoMode;    // 0 = 640 x 480, 1 = 800 x 600
    float delaySeconds;   // derived from Delay, not stored
    // 1: draw at the display's resolution; 0: at the video mode's, scaled up.
    int32_t NativeResolution;
};

extern SaverSettings saverSettings;

// Seconds between scene changes for the Delay positions 0 to 9; position 10
// (the slider's last) continues the 5-second steps with 60 seconds.
extern const float delayTable[10];

// Slider positions run from 0 to this; settingsLoad clamps stored values
// into 0..SETTINGS_POSITION_MAX, VideoMode into 0..1 (else 0) and
// NativeResolution into 0..1 (else 1).
#define SETTINGS_POSITION_MAX 10

// Registry key under HKEY_CURRENT_USER.
#define SETTINGS_PARENT_KEY "Software\\Kessorin"
#define SETTINGS_KEY "Software\\Kessorin\\Veltrane"

void settingsLoad();
// False when the settings could not be stored; a debug-output line then says
// where they are kept and why.
bool settingsSave();
// After a failed settingsSave: where and why, in a person's words.
const std::string& settingsSaveFailure();
