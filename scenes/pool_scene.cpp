#include "scenes/pool_scene.h"

#include <cmath>
#include <cstring>

#include "gfx/gfx.h"
#include "platform/frame_clock.h"
#include "settings/settings.h"

PoolScene poolScene;
float poolSpacing = 0.0f;
float poolAngle = 0.0f;

// Positions 0 to 9 are the saver's classic tables. Position 9's pool and
// position 10 (which the sliders offer) continue the trends: a few more cells
// than position 8, then the most, spaced so that the pool keeps about the 60
// to 64 units across of positions 4 to 8 (and stays on a 640 x 480 screen),
// and slightly shorter and faster waves. The largest pool is kept to 92 cells
// so that its frame stays within the time of one 60 Hz refresh with room for
// the rest of the system.
const float waveLengthTable[11] = {0.7f, 0.8f, 0.9f, 1.0f, 1.3f, 1.5f, 1.8f, 2.0f, 2.2f, 2.5f, 2.8f};
const float waveFrequencyTable[11] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f,
                                      0.07f, 0.08f, 0.09f, 0.1f,  0.11f};
const int32_t poolSizeTable[11] = {15, 20, 30, 40, 50, 60, 70, 80, 90, 91, 92};
const float poolSpacingTable[11] = {1.5f, 1.4f, 1.3f, 1.28f, 1.25f, 1.0f, 0.9f, 0.8f, 0.7f, 0.7f, 0.69f};

namespace {

constexpr uint16_t kPoolTexture = 11;
constexpr uint16_t kCoolFirePalette = 1;

}  // namespace

int32_t poolTableIndex(int32_t position) {
    if (position < 0) return 0;
    if (position > 10) return 10;
    return position;
}

void PoolScene::start() {
    std::memset(waterHeights, 0, sizeof waterHeights);
    std::memset(waterSources, 0, sizeof waterSources);
    std::memset(poolFire, 0, sizeof poolFire);

    gfxSetViewDistance(60.0f);

    const int32_t size = poolSizeTable[poolTableIndex(saverSettings.PoolSize)];
    water.spatialFrequency = waveLengthTable[poolTableIndex(saverSettings.WaveLength)];
    water.frequency = waveFrequencyTable[poolTableIndex(saverSettings.WaveFrequency)];
    poolSpacing = poolSpacingTable[poolTableIndex(saverSettings.PoolSize)];
    rippleAttach(water, waterHeights, kStride * kStride, kStride, waterSources, kSourceCapacity);
    rippleConfigure(water, size, size, 2);
    water.fallRate = -1000.0f;

    rippleSpawn(water, 0);
    rippleSpawn(water, 1);
    fireSeedsReset(poolSeeds, 250, 128, 120);

    lastTime = static_cast<float>(clockSeconds());
    elapsed = 0.0f;
}

void PoolScene::frame() {
    std::memset(waterHeights, 0, sizeof waterHeights);

    const float now = static_cast<float>(clockSeconds());
    elapsed += now - lastTime;
    lastTime = now;
    if (elapsed > saverSettings.delaySeconds) sceneRequest(SCENE_CLOCK);

    rippleStep(water, 0);
    rippleStep(water, 1);
    fireFeed(poolSeeds, poolFire, 250, 128, 128);
    fireBurn(poolFire, 128, 128);
    gfxUploadTexture(kPoolTexture, poolFire);

    drawPool();
}

void PoolScene::stop() {}

void PoolScene::drawPool() {
    const float c = static_cast<float>(std::cos(poolAngle));
    const float s = static_cast<float>(std::sin(poolAngle));
    const int32_t width = water.width;
    const int32_t height = water.height;
    const float du = 1.0f / static_cast<float>(width);
    const float dv = 1.0f / static_cast<float>(height);
    const int32_t halfWidth = width / 2;
    const int32_t halfHeight = height / 2;

    gfxSetAdditive(0);
    gfxSetTexturing(1);
    gfxUseTexture(kPoolTexture);
    gfxUsePalette(kCoolFirePalette);
    gfxBegin(4);

    // Corner positions depend only on (col, row): each grid row is turned
    // once and shared by the two row pairs that use it.
    const auto turnRow = [&](int32_t row, float* xs, float* zs) {
        const float pz = static_cast<float>(row - halfHeight) * poolSpacing;
        for (int32_t col = 1; col <= width - 1; ++col) {
            const float px = static_cast<float>(col - halfWidth) * poolSpacing;
            xs[col] = px * c + pz * s;
            zs[col] = pz * c - px * s;
        }
    };
    const int32_t lastRow = height - 2;
    for (int32_t col = 1; col <= width - 1; ++col) columnU[col] = static_cast<float>(col) * du;
    turnRow(1, turnedX[1], turnedZ[1]);

    // Corners of a cell in quad order: (l, h), (l + 1, h), (l, h + 1), (l + 1, h + 1).
    for (int32_t h = 1; h <= lastRow; ++h) {
        const float* topX = turnedX[h & 1];
        const float* topZ = turnedZ[h & 1];
        float* bottomX = turnedX[(h + 1) & 1];
        float* bottomZ = turnedZ[(h + 1) & 1];
        turnRow(h + 1, bottomX, bottomZ);
        const float vTop = static_cast<float>(h) * dv;
        const float vBottom = static_cast<float>(h + 1) * dv;
        const float* levelTop = water.heights + h * water.rowStride;
        const float* levelBottom = levelTop + water.rowStride;
        for (int32_t l = 1; l <= width - 2; ++l) {
            const float x[4] = {topX[l], topX[l + 1], bottomX[l], bottomX[l + 1]};
            const float z[4] = {topZ[l], topZ[l + 1], bottomZ[l], bottomZ[l + 1]};
            const float u[4] = {columnU[l], columnU[l + 1], columnU[l], columnU[l + 1]};
            const float v[4] = {vTop, vTop, vBottom, vBottom};
            const float level[4] = {levelTop[l], levelTop[l + 1], levelBottom[l], levelBottom[l + 1]};
            for (int k = 0; k < 4; ++k) gfxVertex(x[k], level[k] - 20.0f, z[k], u[k], v[k]);
            for (int k = 0; k < 4; ++k) gfxVertex(x[k], 20.0f - level[k], z[k], u[k], v[k]);
        }
    }
    gfxEnd();

    poolAngle += 0.008726638f;
    if (poolAngle > 6.28318f) poolAngle -= 6.28318f;
}
