// The five settings kept in the current user's registry.
#pragma once

#include <cstdint>

struct SaverSettings {
    int32_t WaveLength;
    int32_t WaveFrequency;
    int32_t PoolSize;
    int32_t Delay;
    int32_t VideoMode;    // 0 = 640 x 480, 1 = 800 x 600
    float delaySeconds;   // derived from Delay, not stored
};

extern SaverSettings saverSettings;
extern const float delayTable[10];

void settingsLoad();
void settingsSave();
