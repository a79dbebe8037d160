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

    // A grid point's corner depends only on (col, row): each grid row is
    // turned and projected once and shared by the cells above and below it.
    const auto projectRow = [&](int32_t row, ScreenVertex (*out)[kStride]) {
        const float pz = static_cast<float>(row - halfHeight) * poolSpacing;
        const float v = static_cast<float>(row) * dv;
        const float* level = water.heights + row * water.rowStride;
        for (int32_t col = 1; col <= width - 1; ++col) {
            const float px = static_cast<float>(col - halfWidth) * poolSpacing;
            const float x = px * c + pz * s;
            const float z = pz * c - px * s;
            gfxProject(MeshVertex{columnU[col], v, x, level[col] - 20.0f, z}, out[0][col]);
            gfxProject(MeshVertex{columnU[col], v, x, 20.0f - level[col], z}, out[1][col]);
        }
    };
    const int32_t lastRow = height - 2;
    for (int32_t col = 1; col <= width - 1; ++col) columnU[col] = static_cast<float>(col) * du;
    projectRow(1, projected[1]);

    // Each cell is drawn as a quad of its corners (l, h), (l + 1, h),
    // (l, h + 1), (l + 1, h + 1), the pool first and then its mirror image.
    for (int32_t h = 1; h <= lastRow; ++h) {
        const ScreenVertex (*top)[kStride] = projected[h & 1];
        ScreenVertex (*bottom)[kStride] = projected[(h + 1) & 1];
        projectRow(h + 1, bottom);
        for (int32_t l = 1; l <= width - 2; ++l) {
            for (int mirror = 0; mirror < 2; ++mirror)
                gfxDrawQuad(top[mirror][l], top[mirror][l + 1], bottom[mirror][l], bottom[mirror][l + 1]);
        }
    }

    poolAngle += 0.008726638f;
    if (poolAngle > 6.28318f) poolAngle -= 6.28318f;
}
