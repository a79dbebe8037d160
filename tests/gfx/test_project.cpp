/*
 * Checks how gfxProject turns a mesh vertex into a window position, a q, texture coordinates and a
 * colour. A test sets the view through the setters and the centre directly in renderState,
 * projects one vertex and compares it with values worked out separately. The expected path is
 * rotation about x, then z, then y, then the shifts, a scale of 256 * q with q = 1 / (view
 * distance + z), the window centre, and a snap to sixteenths of a pixel. renderState is shared, so
 * it is cleared before each projection setup.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "tests/gfx/fake_glide.h"
#include "tests/param_names.h"

namespace {

// The nearest multiple of 1/16, ties to even, worked out in double.
double snapped(double v) { return std::nearbyint(v * 16.0) / 16.0; }

// The angles stand in the order they are applied, so the z angle comes before the y angle in each
// row.
struct ProjectCase {
    const char* name;
    float rotationX, rotationZ, rotationY;
    float shiftX, shiftY;
    float centerX, centerY;
    MeshVertex in;              // u, v, x, y, z
    double viewX, viewY, viewZ;  // expected rotated position
};

class Projection : public ::testing::TestWithParam<ProjectCase> {
protected:
    void SetUp() override {
        renderState = {};
        gfxSetColor(255, 255, 255, 255);
        // The same 100 is written into the expected q in the test body.
        gfxSetViewDistance(100.0f);
    }
};

TEST_P(Projection, LandsWhereTheRotatedPointProjects) {
    const ProjectCase& c = GetParam();
    gfxSetRotationX(c.rotationX);
    gfxSetRotationZ(c.rotationZ);
    gfxSetRotationY(c.rotationY);
    gfxSetShiftX(c.shiftX);
    gfxSetShiftY(c.shiftY);
    renderState.centerX = c.centerX;
    renderState.centerY = c.centerY;
    ScreenVertex out = {};
    gfxProject(c.in, out);
    const double q = 1.0 / (100.0 + c.viewZ);
    // q is compared with a relative tolerance, but x and y exactly, because the snap absorbs small
    // float errors. A new case should keep its unsnapped position away from odd multiples of 1/32,
    // where such an error could tip it to the next sixteenth.
    EXPECT_NEAR(out.q, q, 1e-6 * q);
    EXPECT_DOUBLE_EQ(out.x, snapped((c.viewX + c.shiftX) * 256.0 * q + c.centerX));
    EXPECT_DOUBLE_EQ(out.y, snapped((c.viewY + c.shiftY) * 256.0 * q + c.centerY));
    // u = 1 stands for 255 texture units, and the device is given them already multiplied by q.
    EXPECT_NEAR(out.s, c.in.u * 255.0 * q, 1e-5);
    EXPECT_NEAR(out.t, c.in.v * 255.0 * q, 1e-5);
}

// Unit vectors fix the sign of each rotation and the combined cases fix the order.
// ShiftsAfterRotation turns (1,0) into (0,-1), shifts it to (4,-4) and doubles it, since 256 / 128
// = 2, landing at (408, 292); shifting first would land at (394, 290).
INSTANTIATE_TEST_SUITE_P(
    Cases, Projection,
    ::testing::Values(
        ProjectCase{"Plain", 0, 0, 0, 0, 0, 320, 240, {1, 0.5f, 10, 20, 0}, 10, 20, 0},
        ProjectCase{"RotateX90", 90, 0, 0, 0, 0, 320, 240, {0, 0, 0, 1, 0}, 0, 0, -1},
        ProjectCase{"RotateZ90", 0, 90, 0, 0, 0, 320, 240, {0, 0, 1, 0, 0}, 0, -1, 0},
        ProjectCase{"RotateY90", 0, 0, 90, 0, 0, 320, 240, {0, 0, 1, 0, 0}, 0, 0, -1},
        // x first, then z, then y: (1,2,3) -> (1,3,-2) -> (3,-1,-2) -> (-2,-1,-3).
        ProjectCase{"AllThreeInOrder", 90, 90, 90, 0, 0, 320, 240, {0, 0, 1, 2, 3}, -2, -1, -3},
        // x then y: (0,1,0) -> (0,0,-1) -> (-1,0,0); the other order would give (0,0,-1).
        ProjectCase{"XThenY", 90, 0, 90, 0, 0, 320, 240, {0, 0, 0, 1, 0}, -1, 0, 0},
        ProjectCase{"RotateX180", 180, 0, 0, 0, 0, 320, 240, {0, 0, 0, 1, 5}, 0, -1, -5},
        ProjectCase{"ShiftsAfterRotation", 0, 90, 0, 4, -3, 400, 300, {0, 0, 1, 0, 28}, 0, -1, 28},
        ProjectCase{"Mode800Centre", 0, 0, 0, 0, 0, 400, 300, {0, 0, 10, 20, 0}, 10, 20, 0},
        ProjectCase{"FarAway", 0, 0, 0, 0, 0, 320, 240, {0.25f, 2, -37, 11, 900}, -37, 11, 900}),
    [](const ::testing::TestParamInfo<ProjectCase>& info) { return std::string(info.param.name); });

TEST(ProjectionValues, TheWorkedExample) {
    renderState = {};
    renderState.centerX = 320.0f;
    renderState.centerY = 240.0f;
    gfxSetViewDistance(100.0f);
    ScreenVertex out = {};
    gfxProject(MeshVertex{1.0f, 0.5f, 10.0f, 20.0f, 0.0f}, out);
    // 10 * 256 * 0.01 + 320 = 345.6; times 16 that is 5529.6, which rounds to 5530 and gives
    // 345.625. In the same way 291.2 becomes 291.1875.
    EXPECT_EQ(out.x, 345.625f);
    EXPECT_EQ(out.y, 291.1875f);
    EXPECT_FLOAT_EQ(out.q, 0.01f);
    EXPECT_FLOAT_EQ(out.s, 2.55f);
    EXPECT_FLOAT_EQ(out.t, 1.275f);
}

// The scale is 256 pixels in both modes, so the larger window shows more of the scene and not a
// bigger picture.
TEST(ProjectionValues, FocalLengthDoesNotDependOnTheMode) {
    renderState = {};
    gfxSetViewDistance(100.0f);
    ScreenVertex small = {}, large = {};
    renderState.centerX = 320.0f;
    renderState.centerY = 240.0f;
    gfxProject(MeshVertex{0, 0, -30.0f, 12.0f, 50.0f}, small);
    renderState.centerX = 400.0f;
    renderState.centerY = 300.0f;
    gfxProject(MeshVertex{0, 0, -30.0f, 12.0f, 50.0f}, large);
    // Exact equality holds because both centres are whole numbers, which leaves the snap
    // unaffected: -30 * 256 / 150 = -51.2 becomes -51.1875 around either one.
    EXPECT_EQ(small.x - 320.0f, large.x - 400.0f);
    EXPECT_EQ(small.y - 240.0f, large.y - 300.0f);
}

struct SnapCase {
    float window;
    float delivered;
};

class Snap : public ::testing::TestWithParam<SnapCase> {};

TEST_P(Snap, ToTheNearestSixteenth) {
    renderState = {};
    gfxSetViewDistance(256.0f);  // one unit, one pixel
    // The vertex sits at the origin, so the centre itself is the position being snapped. The
    // negated y checks that negative values round the same way.
    renderState.centerX = GetParam().window;
    renderState.centerY = -GetParam().window;
    ScreenVertex out = {};
    gfxProject(MeshVertex{0, 0, 0, 0, 0}, out);
    EXPECT_EQ(out.x, GetParam().delivered);
    EXPECT_EQ(out.y, -GetParam().delivered);
}

INSTANTIATE_TEST_SUITE_P(Cases, Snap,
                         ::testing::Values(SnapCase{100.03f, 100.0f}, SnapCase{100.04f, 100.0625f},
                                           SnapCase{100.03125f, 100.0f},    // tie, to even
                                           SnapCase{100.09375f, 100.125f},  // tie, to even
                                           SnapCase{0.02f, 0.0f}, SnapCase{799.97f, 800.0f},
                                           SnapCase{262143.0f, 262143.0f}),
                         [](const ::testing::TestParamInfo<SnapCase>& info) {
                             return "At" + paramNumber(info.param.window);
                         });

// Colours keep their 0 to 255 scale and are not brought down to 0 to 1.
TEST(ProjectionValues, ColourArrivesAsFloats) {
    renderState = {};
    gfxSetViewDistance(100.0f);
    gfxSetColor(10, 20, 30, 128);
    ScreenVertex out = {};
    gfxProject(MeshVertex{0, 0, 1, 1, 1}, out);
    EXPECT_EQ(out.r, 10.0f);
    EXPECT_EQ(out.g, 20.0f);
    EXPECT_EQ(out.b, 30.0f);
    EXPECT_EQ(out.a, 128.0f);
}

// At or behind the eye: no window position the device would draw.
class BehindTheEye : public ::testing::TestWithParam<float> {};

TEST_P(BehindTheEye, GivesCoordinatesTheDeviceDrops) {
    renderState = {};
    renderState.centerX = 320.0f;
    renderState.centerY = 240.0f;
    gfxSetViewDistance(100.0f);
    ScreenVertex out = {};
    gfxProject(MeshVertex{1, 1, 5, 5, GetParam()}, out);
    EXPECT_TRUE(std::isnan(out.x));
    EXPECT_TRUE(std::isnan(out.y));
    // Written as "not above zero" so that a NaN q passes as well.
    EXPECT_FALSE(out.q > 0.0f);
    // u and v are 1 here, so a plain division by a distance of zero would make s and t infinite.
    EXPECT_TRUE(std::isfinite(out.s));
    EXPECT_TRUE(std::isfinite(out.t));
}

// With a view distance of 100, the first depth lies exactly at the eye and the second just behind
// it; the last two are not finite themselves.
INSTANTIATE_TEST_SUITE_P(Depths, BehindTheEye,
                         ::testing::Values(-100.0f, -100.5f, -1e6f, -INFINITY, NAN),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "Z" + paramNumber(info.param);
                         });

// The distance is 1 here, so q is 1. A near limit of one unit or more would break this.
TEST(ProjectionValues, JustInFrontOfTheEyeStillProjects) {
    renderState = {};
    gfxSetViewDistance(100.0f);
    ScreenVertex out = {};
    gfxProject(MeshVertex{0, 0, 0, 0, -99.0f}, out);
    EXPECT_FLOAT_EQ(out.q, 1.0f);
    EXPECT_TRUE(std::isfinite(out.x));
}

}  // namespace
