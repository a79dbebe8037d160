// Setting values given for one run (on a command line), written over the
// stored ones before settingsLoad reads them.
#pragma once

#include <cstdint>

// A value of -1 keeps what the registry holds.
struct SettingsOverride {
    int32_t waveLength;
    int32_t waveFrequency;
    int32_t poolSize;
    int32_t delay;
    int32_t videoMode;
    int32_t nativeResolution;
};

// Every value -1.
void settingsOverrideClear(SettingsOverride* values);

bool settingsOverrideAny(const SettingsOverride& values);

// Writes the given values into the saver's key. The caller makes the
// registry volatile first when the user's stored settings must stay as they
// are. False (with a debug line) when the key cannot be opened.
bool settingsOverrideApply(const SettingsOverride& values);
