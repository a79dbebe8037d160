#include "scenes/logo_scene.h"

#include <cstring>

#include "assets/assets.h"
#include "effects/fire.h"
#include "gfx/gfx.h"

LogoScene logoScene;
int32_t logoFrameCount = 0;

namespace {

constexpr uint16_t kLogoTexture = 41;
constexpr uint16_t kTitleTexture = 42;
constexpr uint16_t kLogoPalette = 5;
constexpr uint16_t kFirePalette = 3;

// Grid points 1 to kColumns - 1 of a row of the water, projected.
void projectWaterRow(const RippleField& water, int32_t row, ScreenVertex* out) {
    for (int32_t col = 1; col < LogoScene::kColumns; ++col) {
        const MeshVertex point = {static_cast<float>(col) * 0.016666668f, static_cast<float>(row) * 0.01f,
                                  static_cast<float>(col - 30) * 1.5f,
                                  water.heights[row * water.rowStride + col] - 20.0f,
                                  static_cast<float>(row - 25) * 1.5f};
        gfxProject(point, out[col]);
    }
}

}  // namespace

void LogoScene::start() {
    rippleAttach(water, waterHeights, kColumns * kRows, kColumns, waterSources, 1);
    rippleConfigure(water, kColumns, kRows, 1);
    water.spatialFrequency = 1.3f;
    water.frequency = 0.05f;
    water.fallRate = -100.0f;
    std::memset(waterSources, 0, sizeof waterSources);
    rippleSpawn(water, 0);
    gfxSetViewDistance(48.0f);
}

void LogoScene::frame() {
    std::memset(waterHeights, 0, sizeof waterHeights);
    rippleStep(water, 0);

    gfxSetAdditive(0);
    gfxSetTexturing(1);
    gfxUseTexture(kLogoTexture);
    gfxUsePalette(kLogoPalette);
    gfxBegin(4);

    // Each grid point is projected once and shared by the cells around it;
    // a cell's corners are (c, r), (c + 1, r), (c, r + 1), (c + 1, r + 1).
    projectWaterRow(water, 1, waterRows[1]);
    for (int32_t r = 1; r <= 48; ++r) {
        const ScreenVertex* top = waterRows[r & 1];
        ScreenVertex* bottom = waterRows[(r + 1) & 1];
        projectWaterRow(water, r + 1, bottom);
        for (int32_t c = 1; c <= 58; ++c) gfxDrawQuad(top[c], top[c + 1], bottom[c], bottom[c + 1]);
    }

    // The logo again, standing upright at the water's far edge.
    gfxVertex(-50.0f, 30.0f, 35.0f, 0.0f, 0.0f);
    gfxVertex(50.0f, 30.0f, 35.0f, 1.0f, 0.0f);
    gfxVertex(-50.0f, -20.0f, 35.0f, 0.0f, 0.5f);
    gfxVertex(50.0f, -20.0f, 35.0f, 1.0f, 0.5f);

    if (logoFrameCount > 250) {
        fireSmooth(titlePixels, 256, 128);
        gfxUploadTexture(kTitleTexture, titlePixels);
    }
    gfxUseTexture(kTitleTexture);
    gfxUsePalette(kFirePalette);

    gfxVertex(-80.0f, 60.0f, 15.0f, 0.0f, 0.0f);
    gfxVertex(-20.0f, 60.0f, 15.0f, 1.0f, 0.0f);
    gfxVertex(-80.0f, 30.0f, 15.0f, 0.0f, 0.5f);
    gfxVertex(-20.0f, 30.0f, 15.0f, 1.0f, 0.5f);
    gfxEnd();

    ++logoFrameCount;
    if (logoFrameCount > 320) sceneRequest(SCENE_CLOCK);
}

// Entered a second time (the director never does this) the scene would ask
// for the clock after one frame, with the title left melted.
void LogoScene::stop() {}
