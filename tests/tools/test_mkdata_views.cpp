// The meshes as the clock scene shows them: each vertex goes through the
// instance placement, the view rotations, the shift and the perspective of
// the saver, at every angle the scene can produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "mkdata_support.h"
#include "tools/mkdata/mkdata_design.h"

namespace {

constexpr float viewDistance = 170.0f;
constexpr float shiftY = 80.0f;
// This is a limit on depth, 170 + z, so no vertex may have a view z below -120.
constexpr float minDistance = 50.0f;  // nearest any vertex may come to the eye
// This is 3.14 / 4, a little less than a quarter of pi, and it pairs with the rounded factor in
// swayDegrees() so that the end of the range comes out at 45 degrees.
constexpr float maxSwayRadians = 0.785f;

// The offsets run z, y, x, so a braced list has to give them in that order. The angle is in
// degrees about the vertical axis, and place() adds the offsets after scaling and rotating,
// unscaled.
struct Placement {
    float scale, angle, offsetZ, offsetY, offsetX;
};

// An empty list {} leaves all three at zero, and turn() then hands the point back untouched.
struct Turn {
    float x, z, y;  // degrees, applied in this order
};

struct Point {
    float x, y, z;
};

struct Screen {
    float width, height, centreX, centreY;
};
// windowOf() scales by 256 on both screens, so a point lies equally far from the centre on each.
// The 640 x 480 entry is the tighter one, with 320 by 240 pixels of room against 400 by 300.
const Screen screens[] = {{640, 480, 320, 240}, {800, 600, 400, 300}};

// The height of -150 plus the shift of 80 puts the dial's plane at y = -70 in view space, the
// number the height checks use.
const Placement dialPlace{0.7f, 180.0f, 0.0f, -150.0f, 0.0f};
// The body is drawn with an x turn of 90 degrees, which changes the meaning of these offsets: z =
// -80 becomes height -80, cancelled by the shift when there is no sway, and y = 60 becomes view z
// = -60.
const Placement bodyPlace{1.2f, 180.0f, -80.0f, 60.0f, 0.0f};
Placement handPlace(float scale, float angle) { return {scale, angle, 0.0f, -150.0f, 0.0f}; }
// Under the x turn of 90 degrees the height acts as nearness. A height of 90 puts the centre at
// view z = -90, a depth of 80, while a height of 30 leaves it at 140.
Placement geoPlace(float height, float side) { return {0.2f, 180.0f, -80.0f, height, side}; }

// The x and z axes trade places as well as rotate: at angle 0 mesh z becomes view x and mesh x
// becomes view z, and at 90 mesh z becomes view z. In the x-z plane this is a mirroring at any
// angle, so texture coordinates have to allow for it.
Point place(const MshVertex& v, const Placement& p)
{
    const float theta = p.angle * 0.017453292f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const float k = p.scale;
    return {(v.z * k) * c - (v.x * k) * s + p.offsetX, v.y * k + p.offsetY, (v.x * k) * c + (v.z * k) * s + p.offsetZ};
}

// The turns do not commute, so their order has to stay x, z, y. A turn of zero is skipped, which
// leaves the coordinates exactly as they were.
Point turn(Point p, const Turn& t)
{
    // At 90 degrees this takes (x, y, z) to (x, z, -y), so a mesh's height turns into depth.
    if (t.x != 0.0f) {
        const double a = t.x * 0.017453292519943295;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        p = {p.x, p.y * c + p.z * s, p.z * c - p.y * s};
    }
    // This is the sway. It leaves z alone and swings x and y about the origin: at 45 degrees (0,
    // -80) goes to about (-56.6, -56.6).
    if (t.z != 0.0f) {
        const double a = t.z * 0.017453292519943295;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        p = {p.x * c + p.y * s, p.y * c - p.x * s, p.z};
    }
    if (t.y != 0.0f) {
        const double a = t.y * 0.017453292519943295;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        p = {p.x * c + p.z * s, p.y, p.z * c - p.x * s};
    }
    return p;
}

// View space after the shift: what the eye at z = -170 looks at.
Point view(const MshVertex& v, const Placement& p, const Turn& t)
{
    Point r = turn(place(v, p), t);
    // The shift has to follow the turns. Added earlier, it would move the point the body and the
    // solids swing about.
    r.y += shiftY;
    return r;
}

void windowOf(const Point& r, const Screen& s, float& x, float& y)
{
    const float q = 1.0f / (viewDistance + r.z);
    x = r.x * 256.0f * q + s.centreX;
    y = r.y * 256.0f * q + s.centreY;
}

// Every vertex in front of the eye and, when asked, inside both screens.
void expectVisible(const std::vector<MshVertex>& mesh, const Placement& p, const Turn& t, bool onScreen,
                   const char* what)
{
    // A failed ASSERT leaves this helper but not the test that called it, so the first bad vertex
    // is reported and the caller goes on with its next placement. An empty mesh passes without a
    // single check.
    for (size_t i = 0; i < mesh.size(); ++i) {
        const Point r = view(mesh[i], p, t);
        ASSERT_GE(viewDistance + r.z, minDistance) << what << " vertex " << i << " comes too near the eye";
        if (!onScreen) {
            continue;
        }
        for (const Screen& s : screens) {
            float x, y;
            windowOf(r, s, x, y);
            ASSERT_TRUE(x >= 0 && x <= s.width && y >= 0 && y <= s.height)
                << what << " vertex " << i << " at window " << x << "," << y << " of " << s.width;
        }
    }
}

// The factor is 1 / 3.14 rather than 1 / pi: 0.785 * 180 * 0.3184713 gives 45.00, where the exact
// conversion would give 44.98.
float swayDegrees(float radians)
{
    return radians * 180.0f * 0.3184713f;
}

// The 91 angles lie about one degree apart and include both extremes and zero.
std::vector<float> swayAngles()
{
    std::vector<float> out;
    for (int i = -45; i <= 45; ++i) {
        out.push_back(swayDegrees(maxSwayRadians * static_cast<float>(i) / 45.0f));
    }
    return out;
}

// Texture coordinates of the dial at a view point (x, z) on its plane.
bool dialUvAt(const std::vector<MshVertex>& dial, float x, float z, float& u, float& v)
{
    // The mesh is a plain triangle list, three vertices to a triangle. Heights are ignored, as the
    // dial is flat, and the first triangle that contains the point decides.
    for (size_t t = 0; t + 2 < dial.size(); t += 3) {
        const Point a = view(dial[t], dialPlace, {});
        const Point b = view(dial[t + 1], dialPlace, {});
        const Point c = view(dial[t + 2], dialPlace, {});
        // This is twice the signed area of the triangle in the x-z plane. A near-zero value means
        // a sliver that cannot be divided by, so it is skipped.
        const float det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (std::fabs(det) < 1e-9f) {
            continue;
        }
        // The weights of b and c are ratios of signed areas. Dividing by the signed det makes them
        // come out positive inside the triangle for either winding.
        const float wb = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
        const float wc = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
        const float wa = 1.0f - wb - wc;
        // The small negative margin keeps a point on an edge or a corner, such as the dial's
        // centre, from falling between two triangles through rounding.
        if (wa >= -1e-5f && wb >= -1e-5f && wc >= -1e-5f) {
            u = wa * dial[t].u + wb * dial[t + 1].u + wc * dial[t + 2].u;
            v = wa * dial[t].v + wb * dial[t + 1].v + wc * dial[t + 2].v;
            return true;
        }
    }
    // On a miss u and v are left unset, so callers have to test the result before reading them.
    return false;
}

// A position outside the image counts as no ink, so callers may scan past its edges.
bool isInk(const PcxImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return false;
    }
    // A pixel is an index into a palette of three bytes per colour. The weights add up to 1, so a
    // grey of 100 is ink and a grey of 120 is not.
    const uint8_t* c = &image.palette[3 * image.pixels[static_cast<size_t>(y) * image.width + x]];
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2] < 110.0f;
}

// The square is 2 * reach + 1 texels wide: a reach of 4 looks at 81 texels, a reach of 1 at 9.
int inkAround(const PcxImage& image, float tx, float ty, int reach)
{
    int count = 0;
    for (int y = static_cast<int>(ty) - reach; y <= static_cast<int>(ty) + reach; ++y) {
        for (int x = static_cast<int>(tx) - reach; x <= static_cast<int>(tx) + reach; ++x) {
            count += isInk(image, x, y) ? 1 : 0;
        }
    }
    return count;
}

// The tip is the vertex with the largest mesh z, the axis place() sends to the right at angle 0
// and away from the eye at 90. The mesh must not be empty, since the result of the search is
// dereferenced.
MshVertex tipOf(const std::vector<MshVertex>& hand)
{
    return *std::max_element(hand.begin(), hand.end(), [](const MshVertex& a, const MshVertex& b) { return a.z < b.z; });
}

// The radius is in view units, after the dial's scale of 0.7, so it can be compared directly with
// placed hand vertices.
float dialRimRadius(const std::vector<MshVertex>& dial)
{
    float r = 0.0f;
    for (const MshVertex& v : dial) {
        const Point p = view(v, dialPlace, {});
        r = std::max(r, std::hypot(p.x, p.z));
    }
    return r;
}

TEST(MkdataViews, DialLiesFlatBelowTheEyeInsideTheScreen)
{
    const std::vector<MshVertex> dial = mkdataMesh("clockf.msh");
    ASSERT_FALSE(dial.empty());
    expectVisible(dial, dialPlace, {}, true, "dial");
    float nearest = 1e9f, farthest = -1e9f;
    for (const MshVertex& v : dial) {
        const Point p = view(v, dialPlace, {});
        EXPECT_NEAR(p.y, -70.0f, 1e-3f);
        nearest = std::min(nearest, p.z);
        farthest = std::max(farthest, p.z);
    }
    // Centred on the view axis and large enough to read.
    EXPECT_NEAR(nearest, -farthest, 0.5f);
    EXPECT_GT(farthest, 60.0f);
}

TEST(MkdataViews, DialTextureIsUprightAndUnmirroredOnScreen)
{
    const std::vector<MshVertex> dial = mkdataMesh("clockf.msh");
    // Half the rim radius keeps the sample points well inside the mesh, where a lookup has a
    // triangle to hit.
    const float r = 0.5f * dialRimRadius(dial);
    float uc, vc, uFar, vFar, uRight, vRight;
    ASSERT_TRUE(dialUvAt(dial, 0.0f, 0.0f, uc, vc));
    ASSERT_TRUE(dialUvAt(dial, 0.0f, r, uFar, vFar));
    ASSERT_TRUE(dialUvAt(dial, r, 0.0f, uRight, vRight));
    // The far side shows the top of the texture (v smaller), the right side
    // its right (u larger): no turn, no mirror.
    EXPECT_NEAR(uFar, uc, 1e-4f);
    EXPECT_LT(vFar, vc - 0.1f);
    EXPECT_GT(uRight, uc + 0.1f);
    EXPECT_NEAR(vRight, vc, 1e-4f);
    // And on screen the far side is higher up, the right side further right.
    MshVertex centre{}, farPoint{}, rightPoint{};
    // These two undo the dial's placement, so that the points land at view z = r and view x = r.
    farPoint.x = -r / 0.7f;   // view z = -0.7 x
    rightPoint.z = -r / 0.7f;  // view x = -0.7 z
    float cx, cy, fx, fy, rx, ry;
    windowOf(view(centre, dialPlace, {}), screens[0], cx, cy);
    windowOf(view(farPoint, dialPlace, {}), screens[0], fx, fy);
    windowOf(view(rightPoint, dialPlace, {}), screens[0], rx, ry);
    // The far point is higher because perspective draws it toward the centre: at y = -70 a point
    // at z = 40 lies about 85 pixels below the centre, one at z = 0 about 105.
    EXPECT_GT(fy, cy + 10.0f);
    EXPECT_NEAR(fx, cx, 0.01f);
    EXPECT_GT(rx, cx + 10.0f);
    EXPECT_NEAR(ry, cy, 0.01f);

    // The texture itself is not mirrored either: the "7" has its bar on top
    // and its stem runs down to the left.
    const PcxImage clock = mkdataPcx("clock.pcx");
    // Seven hours of 30 degrees make 210, clockwise from twelve. The sine is -0.5 and the cosine
    // -0.87, and texture rows run downward, so the spot is left of the centre and below it.
    const float a7 = 210.0f * 0.017453292f;
    const int sx = static_cast<int>(mkdata::dialTexCentre + mkdata::dialTexNumerals * std::sin(a7));
    const int sy = static_cast<int>(mkdata::dialTexCentre - mkdata::dialTexNumerals * std::cos(a7));
    // The box starts inside out. If no ink is found, maxX - minX is -1001 and the size checks
    // fail.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = sy - 6; y <= sy + 6; ++y) {  // leaves out the hour mark below
        for (int x = sx - 6; x <= sx + 6; ++x) {
            if (isInk(clock, x, y)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_GT(maxX - minX, 2);
    ASSERT_GT(maxY - minY, 6);
    int bar = 0;
    for (int x = minX; x <= maxX; ++x) {
        bar += isInk(clock, x, minY) ? 1 : 0;
    }
    // At least 70 percent of the top row must be ink, in whole numbers: a box 8 columns wide needs
    // 6, since 60 reaches 56 and 50 does not.
    EXPECT_GE(bar * 10, (maxX - minX + 1) * 7) << "no bar across the top of the 7";
    float sum = 0.0f;
    int count = 0;
    // This takes the bottom third of the box; for rows 0 to 9 it starts at row 6.
    for (int y = maxY - (maxY - minY) / 3; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            if (isInk(clock, x, y)) {
                sum += static_cast<float>(x), ++count;
            }
        }
    }
    ASSERT_GT(count, 0);
    // The mean ink column has to lie more than half a texel left of the box's middle. In a
    // mirrored 7 the foot would be on the right.
    EXPECT_LT(sum / count, 0.5f * (minX + maxX) - 0.5f) << "the 7's foot is not on the left";
}

TEST(MkdataViews, AHandPlacedForAnHourPointsAtThatNumeral)
{
    const std::vector<MshVertex> dial = mkdataMesh("clockf.msh");
    const std::vector<MshVertex> hand = mkdataMesh("hand.msh");
    const PcxImage clock = mkdataPcx("clock.pcx");
    // The ratio of dialRadius to the bezel's texel radius turns the numerals' radius from texels
    // into view units.
    const float numeralRadius = mkdata::dialTexNumerals * mkdata::dialRadius / mkdata::dialTexBezel;
    const MshVertex tip = tipOf(hand);
    for (int hour = 1; hour <= 12; ++hour) {
        SCOPED_TRACE(hour);
        // Numerals are 30 degrees apart, so an offset of 15 aims midway: for hour 3 the angle is
        // -15, between 0 at three and -30 at four.
        for (float offset : {0.0f, 15.0f}) {
            // The scene's hour angle is 90 - 30 h: 90 at twelve, 0 at three.
            const Point p = view(tip, handPlace(0.8f, 90.0f - 30.0f * static_cast<float>(hour) - offset), {});
            // Dividing by the length keeps just the hand's direction, so the spot looked up is at
            // the numerals' radius however long the hand is.
            const float length = std::hypot(p.x, p.z);
            float u, v;
            ASSERT_TRUE(dialUvAt(dial, p.x / length * numeralRadius, p.z / length * numeralRadius, u, v));
            const float tx = u * mkdata::squareTexelsPerUnit;
            const float ty = v * mkdata::squareTexelsPerUnit;
            if (offset == 0.0f) {
                EXPECT_GE(inkAround(clock, tx, ty, 4), 8) << "no numeral under the hand";
            } else {
                EXPECT_EQ(inkAround(clock, tx, ty, 1), 0) << "ink between two numerals";
            }
        }
    }
}

TEST(MkdataViews, HandTipPointsFarAtNinetyAndRightAtZero)
{
    const std::vector<MshVertex> hand = mkdataMesh("hand.msh");
    const MshVertex tip = tipOf(hand);
    // A vertex at the mesh's origin takes on the offsets alone, which is the point the hands turn
    // about.
    MshVertex pivot{};
    for (float scale : {0.8f, 0.5f}) {
        const Point twelve = view(tip, handPlace(scale, 90.0f), {});
        const Point three = view(tip, handPlace(scale, 0.0f), {});
        // At angle 90 view x is the tip's mesh x, negated and scaled, so the tip has to lie on the
        // mesh's z axis.
        EXPECT_NEAR(twelve.x, 0.0f, 0.01f);
        EXPECT_GT(twelve.z, 30.0f * scale);
        EXPECT_GT(three.x, 30.0f * scale);
        EXPECT_NEAR(three.z, 0.0f, 0.01f);
        float px, py, tx, ty, rx, ry;
        windowOf(view(pivot, handPlace(scale, 90.0f), {}), screens[0], px, py);
        windowOf(twelve, screens[0], tx, ty);
        windowOf(three, screens[0], rx, ry);
        EXPECT_GT(ty, py + 5.0f);  // "12" is up the screen
        EXPECT_GT(rx, px + 5.0f);  // "3" is to the right
    }
}

TEST(MkdataViews, HandsStayOnTheDialAboveItAndApartAtEveryAngle)
{
    const std::vector<MshVertex> hand = mkdataMesh("hand.msh");
    const std::vector<MshVertex> dial = mkdataMesh("clockf.msh");
    const float rim = dialRimRadius(dial);
    // Two full turns are covered, through negative and positive angles, in steps of 3 degrees.
    for (int angle = -360; angle < 360; angle += 3) {
        SCOPED_TRACE(angle);
        float minuteLowest = 1e9f, hourHighest = -1e9f;
        for (float scale : {0.8f, 0.5f}) {
            const Placement p = handPlace(scale, static_cast<float>(angle));
            expectVisible(hand, p, {}, true, "hand");
            for (const MshVertex& v : hand) {
                const Point r = view(v, p, {});
                EXPECT_LE(std::hypot(r.x, r.z), rim * 0.9f);
                // Height above the dial is mesh y times the hand's scale. With this line and the
                // next, the 0.5 hand needs mesh y of at least 2 and the 0.8 hand at most 10.
                EXPECT_GE(r.y, -70.0f + 1.0f) << "hand too close to the dial for the depth buffer";
                EXPECT_LE(r.y, -70.0f + 8.0f);
                if (scale == 0.8f) {
                    minuteLowest = std::min(minuteLowest, r.y);
                } else {
                    hourHighest = std::max(hourHighest, r.y);
                }
            }
        }
        // Both hands are the same mesh at two scales, so this holds when 0.8 times its lowest y
        // exceeds 0.5 times its highest, that is, when the highest is under 1.6 times the lowest.
        EXPECT_GT(minuteLowest, hourHighest) << "the hands would cut through each other";
    }
}

TEST(MkdataViews, BodySwingsBehindTheDialAndHandsAtEverySwayAngle)
{
    const std::vector<MshVertex> body = mkdataMesh("clk.msh");
    const std::vector<MshVertex> dial = mkdataMesh("clockf.msh");
    const std::vector<MshVertex> hand = mkdataMesh("hand.msh");
    float farthestInFront = -1e9f;
    for (const MshVertex& v : dial) {
        farthestInFront = std::max(farthestInFront, view(v, dialPlace, {}).z);
    }
    for (int angle = 0; angle < 360; angle += 5) {
        for (const MshVertex& v : hand) {
            // The larger scale is enough here, because over a full turn the longer hand reaches
            // farther back than the shorter one.
            farthestInFront = std::max(farthestInFront, view(v, handPlace(0.8f, static_cast<float>(angle)), {}).z);
        }
    }
    for (float sway : swayAngles()) {
        SCOPED_TRACE(sway);
        // The sway turns about the view axis and leaves z unchanged, so the depth comparison gives
        // the same answer at each angle; what varies is where the body falls on the screen.
        const Turn t{90.0f, sway, 0.0f};
        expectVisible(body, bodyPlace, t, true, "body");
        float nearest = 1e9f;
        for (const MshVertex& v : body) {
            nearest = std::min(nearest, view(v, bodyPlace, t).z);
        }
        // Behind everything the dial shows, so the depth test never lets it cover a numeral.
        EXPECT_GT(nearest, farthestInFront + 5.0f);
    }
    EXPECT_NEAR(swayDegrees(maxSwayRadians), 45.0f, 0.01f);
}

TEST(MkdataViews, BodyFacetsAreShadedFromTheBrassRamp)
{
    const std::vector<MshVertex> body = mkdataMesh("clk.msh");
    std::set<int> shades;
    for (size_t t = 0; t < body.size(); t += 3) {
        // One shade per facet, from the top-left corner outside the bezel.
        EXPECT_EQ(body[t].u, body[t + 1].u);
        EXPECT_EQ(body[t].u, body[t + 2].u);
        // Equal u and v put the sample on the diagonal of the texture.
        EXPECT_EQ(body[t].u, body[t].v);
        const float texel = body[t].u * mkdata::squareTexelsPerUnit;
        EXPECT_GE(texel, 1.0f);
        // Along the diagonal the distance to the centre is the offset on one axis times the root
        // of 2. It has to clear the bezel by more than a texel, or a facet would pick up the
        // dial's own picture.
        const float fromCentre = (mkdata::dialTexCentre - texel) * std::sqrt(2.0f);
        EXPECT_GT(fromCentre, mkdata::dialTexBezel + 1.0f);
        // Shades are told apart by their whole texel, not by colour, so the test asks for six
        // different places on the ramp.
        shades.insert(static_cast<int>(texel));
    }
    EXPECT_GE(shades.size(), 6u);
}

TEST(MkdataViews, GeoMeshesStayInFrontOfTheEyeWhereverTheySwing)
{
    const std::vector<MshVertex> geo = mkdataMesh("geo.msh");
    ASSERT_FALSE(geo.empty());
    MshVertex centre{};
    for (float height = 30.0f; height <= 90.0f; height += 5.0f) {
        // At rest the whole solid is on screen.
        expectVisible(geo, geoPlace(height, 0.0f), {90.0f, 0.0f, 0.0f}, true, "geo at rest");
        // The outermost centre is at height 90, side 50 and sway -45: x is about 91.9 at a depth
        // of 80, which gives window x of about 614 out of 640.
        for (float side = -50.0f; side <= 50.0f; side += 10.0f) {
            for (float sway = -45.0f; sway <= 45.0f; sway += 5.0f) {
                SCOPED_TRACE(testing::Message() << height << " " << side << " " << sway);
                const Turn t{90.0f, sway, 0.0f};
                // Just the depth is checked here. At height 90 the centre is 80 from the eye,
                // which leaves the scaled solid 30 units before the limit of 50.
                expectVisible(geo, geoPlace(height, side), t, false, "geo");
                // Its centre stays on screen; at the widest swing an edge may leave it.
                expectVisible({centre}, geoPlace(height, side), t, true, "geo centre");
            }
        }
    }
}

// The two counters start together and step 1 and 2 degrees per frame, so
// the height is always 60 - 30 sin(2 a) at swing sin(a): at the nearest
// height the swing is 0.71, never 1. Along that path the whole solid stays
// on both screens at every sway.
TEST(MkdataViews, GeoMeshesStayWholeOnScreenAlongTheirPath)
{
    const std::vector<MshVertex> geo = mkdataMesh("geo.msh");
    ASSERT_FALSE(geo.empty());
    // One full turn of the slower counter is enough, as the faster one has then made two and both
    // are back at their start.
    for (int counter = 0; counter < 360; ++counter) {
        const float s = static_cast<float>(std::sin(counter * 3.14159265358979323846 / 180.0));
        const float h =
            static_cast<float>(60.0 - 30.0 * std::sin(((2 * counter) % 360) * 3.14159265358979323846 / 180.0));
        // Both signs of the swing are tried. At counter 315 the height is 90 and the sides are
        // about 35.4 and -35.4.
        for (float side : {50.0f * s, -50.0f * s}) {
            for (float sway : {swayDegrees(-maxSwayRadians), -30.0f, 0.0f, 30.0f, swayDegrees(maxSwayRadians)}) {
                SCOPED_TRACE(testing::Message() << counter << " " << side << " " << sway);
                expectVisible(geo, geoPlace(h, side), {90.0f, sway, 0.0f}, true, "geo");
            }
        }
    }
}

}  // namespace
