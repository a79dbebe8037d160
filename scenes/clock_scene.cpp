/*
 * Simulates three fire fields on the CPU, uploads them as textures every frame and draws them
 * around a swaying clock set to local time. start() clears the fields and the visit's timer;
 * frame() then advances the fires, computes the hand and sway angles, and draws, with drawClock()
 * relying on those angles being current. Once half the configured delay has passed, frame() asks
 * the director for the next scene and keeps drawing through the fade-out.
 */
#include "scenes/clock_scene.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "assets/assets.h"
#include "gfx/gfx.h"
#include "platform/crt.h"
#include "platform/frame_clock.h"
#include "platform/win32.h"
#include "settings/settings.h"

ClockScene clockScene;
// Outlives a visit, so successive visits hand over to the pool and the spark scene alternately.
int32_t nextSceneId = SCENE_POOL;
uint8_t changeRequested = 0;
int32_t heightCounter = 0;

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

constexpr uint16_t kGeoFireATexture = 11;
constexpr uint16_t kGeoFireBTexture = 12;
constexpr uint16_t kFlameTexture = 21;
constexpr uint16_t kClockTexture = 43;
constexpr uint16_t kHandTexture = 44;
constexpr uint16_t kCoolFirePalette = 1;
constexpr uint16_t kFirePalette = 3;
constexpr uint16_t kClockPalette = 7;
constexpr uint16_t kHandPalette = 8;

struct FlameVertex {
    float x, y, z, u, v;
};

// Two narrow panels left and right of the clock; the right one mirrored.
constexpr FlameVertex kFlamePanels[8] = {
    {-120.0f, -90.0f, -80.0f, 0.0f, 0.0f}, {-90.0f, -90.0f, -80.0f, 1.0f, 0.0f},
    {-120.0f, -150.0f, -80.0f, 0.0f, 1.0f}, {-90.0f, -150.0f, -80.0f, 1.0f, 1.0f},
    {120.0f, -90.0f, -80.0f, 0.0f, 0.0f},  {90.0f, -90.0f, -80.0f, 1.0f, 0.0f},
    {120.0f, -150.0f, -80.0f, 0.0f, 1.0f},  {90.0f, -150.0f, -80.0f, 1.0f, 1.0f},
};

// The sway in degrees, reckoned with pi taken as 3.14.
float swayDegrees(float swayAngle) { return swayAngle * 180.0f * 0.3184713f; }

}  // namespace

// With a non-negative crtRand, cells get heat 225 to 254, as -31 to -2 wrap in a byte. For bases
// 45 and 83 the run starts in columns 45 to 64 and ends before column 102, inside the 128-wide
// row. For 55 and 73 a start at 74 can already meet the bound, leaving the row untouched.
void clockFlameBurst(uint8_t* field, int32_t row, int32_t firstBase, int32_t boundBase) {
    int32_t c = crtRand() % 20 + firstBase;
    int32_t b = crtRand() % 20 + boundBase;
    while (c < b) {
        field[row * 128 + c] = static_cast<uint8_t>(crtRand() % 30 - 31);
        c += 1;
        b = crtRand() % 20 + boundBase;
    }
}

void ClockScene::start() {
    changeRequested = 0;
    gfxSetTexturing(1);
    gfxSetViewDistance(170.0f);
    gfxSetShiftY(120.0f);
    gfxSetShiftX(0.0f);
    gfxSetRotationX(0.0f);

    meshInstanceSetScale(geoInstanceA, 0.2f);
    meshInstanceSetScale(geoInstanceB, 0.2f);
    meshInstanceSetScale(clkInstance, 1.2f);
    meshInstanceSetScale(minuteHand, 0.8f);
    meshInstanceSetScale(hourHand, 0.5f);
    meshInstanceSetScale(clockfInstance, 0.7f);

    meshInstancePlace(geoInstanceA, 0.0f, 0.0f, 0.0f, 0.0f);
    meshInstancePlace(geoInstanceB, 0.0f, 0.0f, 0.0f, 0.0f);
    meshInstancePlace(clkInstance, 0.0f, 0.0f, 0.0f, 0.0f);
    meshInstancePlace(minuteHand, 0.0f, 0.0f, 0.0f, 0.0f);
    meshInstancePlace(hourHand, 0.0f, 0.0f, 0.0f, 0.0f);

    // Without this fresh reading the first frame would add the time spent in other scenes to
    // elapsed.
    lastTime = static_cast<float>(clockSeconds());
    elapsed = 0.0f;

    std::memset(geoFireA, 0, sizeof geoFireA);
    std::memset(geoFireB, 0, sizeof geoFireB);
    std::memset(flameFire, 0, sizeof flameFire);
    fireSeedsReset(seeds, 250, 128, 120);
}

void ClockScene::frame() {
    gfxSetTexturing(1);
    gfxSetViewDistance(170.0f);
    gfxSetShiftY(120.0f);
    gfxSetShiftX(0.0f);
    gfxSetRotationX(0.0f);
    gfxSetRotationY(0.0f);
    gfxSetRotationZ(0.0f);

    const float now = static_cast<float>(clockSeconds());
    elapsed += now - lastTime;
    lastTime = now;

    // A delay of 60 requests the change after 30 seconds. The flag holds this to one request per
    // visit: frame() still runs during the fade, and repeating the block would flip nextSceneId
    // and the pending scene every frame.
    if (elapsed > saverSettings.delaySeconds * 0.5f && changeRequested == 0) {
        sceneRequest(nextSceneId);
        nextSceneId = nextSceneId == SCENE_POOL ? SCENE_SPARK : SCENE_POOL;
        changeRequested = 1;
    }

    fireFeed(seeds, geoFireA, 250, 128, 128);
    fireBurn(geoFireA, 128, 128);
    fireFeedStep(seeds, geoFireB, 250, 128, 128, 0, 0);
    fireBurn(geoFireB, 128, 128);

    clockFlameBurst(flameFire, 123, 45, 83);
    clockFlameBurst(flameFire, 124, 55, 73);
    fireRise(flameFire, 128, 128);
    // Each heat value fills both bytes of its texel: cell 5 goes to bytes 10 and 11.
    for (int32_t i = 0; i < 128 * 128; ++i) {
        flameTexels[2 * i] = flameFire[i];
        flameTexels[2 * i + 1] = flameFire[i];
    }

    gfxUploadTexture(kGeoFireATexture, geoFireA);
    gfxUploadTexture(kGeoFireBTexture, geoFireB);
    gfxUploadTexture(kFlameTexture, flameTexels);

    const float s = static_cast<float>(std::sin(swayCounter * kRadiansPerDegree));
    // The height swings between 30 and 90: counter 0 gives 60, 90 gives 30 and 270 gives 90. The
    // two meshes share it but take opposite offsets of up to 50, meeting where the sine is zero.
    const float h = static_cast<float>(60.0 - 30.0 * std::sin(heightCounter * kRadiansPerDegree));
    meshInstancePlace(geoInstanceB, 180.0f, -80.0f, h, -50.0f * s);
    meshInstancePlace(geoInstanceA, 180.0f, -80.0f, h, 50.0f * s);

    updateHandAngles();
    updateSway();
    drawClock();

    // drawClock() leaves the rotations at zero and the vertical shift at 80, so the panels stand
    // still while the clock sways, and everything from here on uses 80 rather than the 120 set
    // above.
    gfxSetTexturing(1);
    gfxSetAdditive(1);
    gfxUseTexture(kFlameTexture);
    gfxUsePalette(kFirePalette);
    gfxBegin(4);
    for (const FlameVertex& p : kFlamePanels) gfxVertex(p.x, p.y, p.z, p.u, p.v);
    gfxEnd();

    gfxSetRotationX(90.0f);
    gfxSetRotationY(0.0f);
    gfxSetRotationZ(swayDegrees(swayAngle));
    // Additive drawing must end here, since drawClock() in the next frame does not switch it off
    // itself.
    gfxSetAdditive(0);
    gfxSetTexturing(1);
    gfxUseTexture(kGeoFireATexture);
    gfxUsePalette(kFirePalette);
    gfxDrawMesh(geoInstanceA.vertices, geoInstanceA.numVertices);
    gfxUseTexture(kGeoFireBTexture);
    gfxUsePalette(kCoolFirePalette);
    gfxDrawMesh(geoInstanceB.vertices, geoInstanceB.numVertices);

    // These advance per frame, not by time: one cycle takes 360 frames, the height's 180.
    swayCounter = (swayCounter + 1) % 360;
    heightCounter = (heightCounter + 2) % 360;

    gfxSetViewDistance(100.0f);
    gfxSetShiftY(0.0f);
    gfxSetShiftX(0.0f);
    gfxSetRotationX(0.0f);
    gfxSetRotationY(0.0f);
    gfxSetRotationZ(0.0f);
}

void ClockScene::stop() {}

void ClockScene::updateHandAngles() {
    const time_t now = crtTime(nullptr);
    struct tm local {};
#ifdef _WIN32
    const bool known = localtime_s(&local, &now) == 0;
#else
    const bool known = localtime_r(&now, &local) != nullptr;
#endif
    // A time the C library cannot break down (it may fill some fields before
    // it gives up) shows twelve o'clock rather than a mix of fields.
    if (!known) {
        // Zeroed fields give 90 degrees for both hands. The static flag keeps a lasting failure
        // from writing a line every frame.
        local = tm{};
        static bool reported = false;
        if (!reported) OutputDebugStringA("ClockScene: the local time cannot be read; the hands show twelve o'clock\n");
        reported = true;
    }
    const int32_t h = local.tm_hour % 12;
    const float minutes = static_cast<float>(local.tm_min);
    const float seconds = static_cast<float>(local.tm_sec);
    // Twelve o'clock is 90 degrees and angles fall as time passes. At 3:30:00 the minute hand is
    // at 90 - 180 = -90 and the hour hand at 90 - 30 * 3.5 = -15, halfway between three and four.
    minuteAngle = 90.0f - 6.0f * (minutes + seconds * 0.016666668f);
    hourAngle = 90.0f - 30.0f * (static_cast<float>(h) + minutes * 0.016666668f + seconds * 0.00027777778f);
}

// The peak of 0.785 radians is about 45 degrees; a full swing takes about 4.2 seconds whatever the
// frame rate.
void ClockScene::updateSway() { swayAngle = static_cast<float>(std::sin(elapsed * 1.5) * 0.785); }

void ClockScene::drawClock() {
    gfxSetRotationX(90.0f);
    gfxSetRotationZ(swayDegrees(swayAngle));
    gfxSetShiftY(80.0f);
    gfxSetTexturing(1);

    gfxUseTexture(kClockTexture);
    gfxUsePalette(kClockPalette);
    meshInstancePlace(clkInstance, 180.0f, -80.0f, 60.0f, 0.0f);
    gfxDrawMesh(clkInstance.vertices, clkInstance.numVertices);

    // Only the clock body sways; the hands and the last mesh are drawn with the rotation cleared.
    gfxSetRotationX(0.0f);
    gfxSetRotationY(0.0f);
    gfxSetRotationZ(0.0f);

    gfxUseTexture(kHandTexture);
    gfxUsePalette(kHandPalette);
    meshInstanceScroll(hourHand, 0.001f);
    meshInstanceScroll(minuteHand, 0.001f);
    meshInstancePlace(hourHand, hourAngle, 0.0f, -150.0f, 0.0f);
    gfxDrawMesh(hourHand.vertices, hourHand.numVertices);
    meshInstancePlace(minuteHand, minuteAngle, 0.0f, -150.0f, 0.0f);
    gfxDrawMesh(minuteHand.vertices, minuteHand.numVertices);

    gfxUseTexture(kClockTexture);
    gfxUsePalette(kClockPalette);
    meshInstancePlace(clockfInstance, 180.0f, 0.0f, -150.0f, 0.0f);
    gfxDrawMesh(clockfInstance.vertices, clockfInstance.numVertices);
}
