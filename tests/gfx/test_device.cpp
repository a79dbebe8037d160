/*
 * Runs the gfx start-up, setters, switches and shutdown against a recording fake of Glide and
 * compares the calls it logged, as text and in order. The fixture puts the shared globals back
 * before each test; a test then fills in settings or calls setters, runs the function under test
 * and looks at the fake's log, renderState and debugTexts. initSequence holds the expected
 * start-up log for the tests that compare it, so a device call added to, removed from or moved
 * within gfxInit has to be changed there too.
 */
#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "settings/settings.h"
#include "tests/gfx/fake_glide.h"
#include "tests/param_names.h"

namespace {

class Device : public ::testing::Test {
protected:
    // These globals outlive a test, so one test's calls and messages would show up in the next
    // without this. renderState, palettes and depthRange are not reset here: a test that reads
    // them has to set them first.
    void SetUp() override {
        fakeGlide.reset();
        debugTexts.clear();
        saverSettings = {};
        // initSequence spells out the same number in its grSstWinOpen line, so the two have to
        // change together.
        saverWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5A17));
    }
};

// depthMax is the far depth grGet is expected to have reported, as decimal text: 0xFFF0 gives
// "grBufferClear(0,0,65520)". The clip window is 800 by 600 whatever the resolution.
std::vector<std::string> initSequence(int resolution, const std::string& depthMax, int native = 0) {
    return {
        "grGlideInit()",
        "grSstSelect(0)",
        "glideSetNativeResolution(" + std::to_string(native) + ")",
        "grSstWinOpen(" + std::to_string(0x5A17) + "," + std::to_string(resolution) + ",0,2,1,2,1)",
        "grCoordinateSpace(0)",
        "grVertexLayout(1,0,1)",
        "grVertexLayout(32,16,1)",
        "grVertexLayout(16,28,1)",
        "grVertexLayout(4,12,1)",
        "grVertexLayout(64,36,1)",
        "grCullMode(0)",
        "grClipWindow(0,0,800,600)",
        "grColorCombine(1,0,0,2,0)",
        "grDepthBufferMode(2)",
        "grDepthBufferFunction(1)",
        "grDepthMask(1)",
        "grGet(39,8)",
        "grBufferClear(0,0," + depthMax + ")",
        "grTexClampMode(0,0,0)",
        // gfxSetTexturing(0)
        "grColorCombine(1,0,0,2,0)",
        "grColorMask(1,1)",
        "grTexMinAddress(0)",
        "grErrorSetCallback()",
    };
}

// The centre is half the window size, 640 x 480 giving 320 and 240. debugLines is 1 for modes that
// are not known and 0 otherwise.
struct ModeCase {
    int32_t videoMode;
    int resolution;
    float centerX, centerY;
    size_t debugLines;
};

class DeviceModes : public Device, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DeviceModes, OpensInTheModeWithTheWholeSequence) {
    const ModeCase& c = GetParam();
    saverSettings.VideoMode = c.videoMode;
    // Differs from the 0xFFFF the other tests see, so a clear with a fixed depth in place of the
    // reported one would fail.
    fakeGlide.depthMinMax[1] = 0xFFF0;
    EXPECT_TRUE(gfxInit());
    EXPECT_EQ(fakeGlide.texts(), initSequence(c.resolution, std::to_string(0xFFF0)));
    EXPECT_EQ(renderState.centerX, c.centerX);
    EXPECT_EQ(renderState.centerY, c.centerY);
    EXPECT_EQ(debugTexts.size(), c.debugLines);
    // The log text of grErrorSetCallback carries no argument, so the pointer is checked on its
    // own.
    EXPECT_EQ(fakeGlide.errorCallback, &gfxErrorHandler);
}

// Unknown modes (a hand-edited setting) fall back to 640 x 480 and say so.
INSTANTIATE_TEST_SUITE_P(Modes, DeviceModes,
                         ::testing::Values(ModeCase{0, 7, 320.0f, 240.0f, 0}, ModeCase{1, 8, 400.0f, 300.0f, 0},
                                           ModeCase{2, 7, 320.0f, 240.0f, 1}, ModeCase{-1, 7, 320.0f, 240.0f, 1}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             // Googletest takes only letters, digits and underscores in these
                             // names, so a bare -1 would not do.
                             return "Mode" + paramNumber(info.param.videoMode);
                         });

// Anything but 0 would be 1 after settingsLoad; the device gets a bool.
TEST_F(Device, NativeResolutionReachesTheDeviceBeforeItOpens) {
    for (int32_t native : {0, 1}) {
        // Drops the first pass's calls; otherwise the second comparison would see two sequences in
        // a row.
        fakeGlide.reset();
        saverSettings.NativeResolution = native;
        gfxInit();
        EXPECT_EQ(fakeGlide.texts(), initSequence(7, std::to_string(0xFFFF), native)) << native;
    }
}

TEST_F(Device, UnknownModeIsReported) {
    saverSettings.VideoMode = 7;
    gfxInit();
    // ASSERT stops the test here, before the next line could index an empty vector.
    ASSERT_EQ(debugTexts.size(), 1u);
    EXPECT_NE(debugTexts[0].find("unknown video mode 7"), std::string::npos);
}

// A window that fails to open is logged but does not end start-up: gfxInit still returns true and
// sends the rest of the sequence, so the return value does not tell a caller about it.
TEST_F(Device, FailedOpenWritesOneLineAndCarriesOn) {
    fakeGlide.winOpenResult = 0;
    EXPECT_TRUE(gfxInit());
    EXPECT_EQ(debugTexts, std::vector<std::string>{"gfxInit: grSstWinOpen failed\n"});
    EXPECT_EQ(fakeGlide.texts(), initSequence(7, std::to_string(0xFFFF)));
}

TEST_F(Device, RenderStateAfterInit) {
    // Every value set here differs from the one expected after gfxInit, so the checks prove that
    // it overwrites old state and does not merely find fresh globals.
    gfxSetColor(1, 2, 3, 4);
    gfxSetViewDistance(7.0f);
    gfxSetShiftX(5.0f);
    gfxSetShiftY(6.0f);
    gfxSetRotationX(10.0f);
    gfxSetRotationY(20.0f);
    gfxSetRotationZ(30.0f);
    static const uint32_t palette[256] = {};
    gfxSetPalette(9, palette);
    gfxInit();
    EXPECT_EQ(renderState.red, 255);
    EXPECT_EQ(renderState.green, 255);
    EXPECT_EQ(renderState.blue, 255);
    EXPECT_EQ(renderState.alpha, 255);
    EXPECT_EQ(renderState.viewDistance, 100.0f);
    EXPECT_EQ(renderState.shiftX, 0.0f);
    EXPECT_EQ(renderState.shiftY, 0.0f);
    EXPECT_EQ(renderState.rotationX, 0.0f);
    EXPECT_EQ(renderState.rotationY, 0.0f);
    EXPECT_EQ(renderState.rotationZ, 0.0f);
    for (const uint32_t* p : palettes) EXPECT_EQ(p, nullptr);
    // Start-up also rewinds texture allocation to the lowest address the device reports.
    EXPECT_EQ(textureNext, fakeGlide.texMinAddress);
}

// Setters change renderState alone and leave the values as given; 1000 degrees is neither wrapped
// nor clamped.
TEST_F(Device, SettersStoreWithoutDeviceTraffic) {
    gfxSetColor(10, 20, 30, 40);
    gfxSetViewDistance(123.5f);
    gfxSetShiftX(-2.0f);
    gfxSetShiftY(3.0f);
    gfxSetRotationX(45.0f);
    gfxSetRotationY(-45.0f);
    gfxSetRotationZ(1000.0f);
    EXPECT_TRUE(fakeGlide.calls.empty());
    EXPECT_EQ(renderState.red, 10);
    EXPECT_EQ(renderState.green, 20);
    EXPECT_EQ(renderState.blue, 30);
    EXPECT_EQ(renderState.alpha, 40);
    EXPECT_EQ(renderState.viewDistance, 123.5f);
    EXPECT_EQ(renderState.shiftX, -2.0f);
    EXPECT_EQ(renderState.shiftY, 3.0f);
    EXPECT_EQ(renderState.rotationX, 45.0f);
    EXPECT_EQ(renderState.rotationY, -45.0f);
    EXPECT_EQ(renderState.rotationZ, 1000.0f);
}

// The function pointer lets both switches share one test body. calls is the complete expected log,
// so an extra call fails as well as a missing one.
struct SwitchCase {
    const char* name;
    void (*set)(uint8_t);
    uint8_t flag;
    std::vector<std::string> calls;
};

class DeviceSwitches : public Device, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DeviceSwitches, SendsTheStateCalls) {
    const SwitchCase& c = GetParam();
    c.set(c.flag);
    EXPECT_EQ(fakeGlide.texts(), c.calls);
}

const std::vector<std::string> texturingOn = {"grColorMask(1,1)", "grColorCombine(3,1,0,1,0)",
                                              "grTexCombine(0,1,0,1,0,0,0)", "grTexMipMapMode(0,1,0)",
                                              "grTexFilterMode(0,1,1)"};
const std::vector<std::string> texturingOff = {"grColorCombine(1,0,0,2,0)", "grColorMask(1,1)"};
// Blend factor 4 is one and 0 is zero: opaque replaces what is in the buffer, while additive below
// adds the source to it. The alpha combine differs too, in its fourth argument.
const std::vector<std::string> opaque = {"grAlphaCombine(3,8,1,2,0)", "grAlphaBlendFunction(4,0,4,0)"};
const std::vector<std::string> additive = {"grAlphaCombine(3,8,1,1,0)", "grAlphaBlendFunction(4,4,4,0)"};

// The two switches read their flag differently. Texturing is on for exactly 1, so 2 and 255 turn
// it off; additive is on for 1, 2 and 255 alike.
INSTANTIATE_TEST_SUITE_P(
    Flags, DeviceSwitches,
    ::testing::Values(SwitchCase{"TexturingOn", gfxSetTexturing, 1, texturingOn},
                      SwitchCase{"TexturingOff", gfxSetTexturing, 0, texturingOff},
                      SwitchCase{"TexturingTwoIsOff", gfxSetTexturing, 2, texturingOff},
                      SwitchCase{"TexturingMaxIsOff", gfxSetTexturing, 255, texturingOff},
                      SwitchCase{"Opaque", gfxSetAdditive, 0, opaque},
                      SwitchCase{"AdditiveOne", gfxSetAdditive, 1, additive},
                      SwitchCase{"AdditiveTwo", gfxSetAdditive, 2, additive},
                      SwitchCase{"AdditiveMax", gfxSetAdditive, 255, additive}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST_F(Device, ClearAndSwap) {
    // The two ends differ so that a clear to the near end, 12, would be noticed.
    depthRange[0] = 12;
    depthRange[1] = 4321;
    gfxClear();
    gfxSwap();
    EXPECT_EQ(fakeGlide.texts(), (std::vector<std::string>{"grBufferClear(0,0,4321)", "grBufferSwap(1)"}));
}

// There is no guard on an open device: the call goes through without a gfxInit before it, and
// again the second time.
TEST_F(Device, ShutdownAlwaysClosesTheDevice) {
    gfxShutdown();
    gfxShutdown();
    EXPECT_EQ(fakeGlide.texts(), (std::vector<std::string>{"grGlideShutdown()", "grGlideShutdown()"}));
}

// The newline goes out as a text of its own, so two errors make four entries. The fatal flag
// changes nothing in the output.
TEST_F(Device, ErrorHandlerWritesMessageThenNewline) {
    gfxErrorHandler("grTexSource: bad address", FXFALSE);
    gfxErrorHandler("fatal one", FXTRUE);
    EXPECT_EQ(debugTexts, (std::vector<std::string>{"grTexSource: bad address", "\n", "fatal one", "\n"}));
    EXPECT_TRUE(fakeGlide.calls.empty());
}

}  // namespace
