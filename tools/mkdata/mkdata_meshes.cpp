#include <algorithm>
#include <cmath>

#include "tools/mkdata/mkdata_design.h"
#include "tools/mkdata/mkdata_designs.h"

using namespace mkdata;

namespace {

constexpr float pi = 3.14159265358979f;

struct Vec3 {
    float x, y, z;
};

Vec3 sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 normalised(Vec3 a)
{
    const float length = std::sqrt(dot(a, a));
    return length > 0.0f ? Vec3{a.x / length, a.y / length, a.z / length} : a;
}

// --- Dial: view (x, y, z) = (-0.7 z, 0.7 y - 70, -0.7 x) of the file's. -----
MeshVertex dialVertex(float viewX, float viewZ)
{
    const float texelsPerView = dialTexBezel / dialRadius;
    const float tx = dialTexCentre + viewX * texelsPerView;
    const float ty = dialTexCentre - viewZ * texelsPerView;  // far side ("12") at the top
    return {tx / squareTexelsPerUnit, ty / squareTexelsPerUnit, -viewZ / dialScale, 0.0f, -viewX / dialScale};
}

// --- Body: view (x, y, z) = (-1.2 z, -1.2 x, -1.2 y - 60) before the sway. --
// Facets are lit by picking their brightness on the brass ramp of clock.pcx.
struct BodyBuilder {
    std::vector<MeshVertex> vertices;

    void triangle(Vec3 a, Vec3 b, Vec3 c, Vec3 inside)
    {
        Vec3 n = normalised(cross(sub(b, a), sub(c, a)));
        const Vec3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        if (dot(n, sub(centroid, inside)) < 0.0f) {
            n = {-n.x, -n.y, -n.z};
        }
        const Vec3 light = normalised({-0.6f, 0.6f, -0.5f});  // upper left, in front
        const float lit = std::max(0.0f, dot(n, light));
        const float brightness = 0.15f + 0.85f * lit;
        const float t = (rampStart + brightness * (rampEnd - rampStart)) / squareTexelsPerUnit;
        for (Vec3 p : {a, b, c}) {
            vertices.push_back({t, t, -p.y / bodyScale, -(p.z - bodyViewZ) / bodyScale, -p.x / bodyScale});
        }
    }

    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside)  // a b c d around the edge
    {
        triangle(a, b, c, inside);
        triangle(a, c, d, inside);
    }
};

Vec3 ringPoint(float cx, float cy, float radius, float z, int i, int segments)
{
    const float a = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
    return {cx + radius * std::cos(a), cy + radius * std::sin(a), z};
}

}  // namespace

std::vector<MeshVertex> designDial()
{
    std::vector<MeshVertex> out;
    for (int i = 0; i < dialSegments; ++i) {
        const float a0 = 2.0f * pi * static_cast<float>(i) / dialSegments;
        const float a1 = 2.0f * pi * static_cast<float>(i + 1) / dialSegments;
        out.push_back(dialVertex(0.0f, 0.0f));
        out.push_back(dialVertex(dialRadius * std::cos(a0), dialRadius * std::sin(a0)));
        out.push_back(dialVertex(dialRadius * std::cos(a1), dialRadius * std::sin(a1)));
    }
    return out;
}

std::vector<MeshVertex> designHandMesh()
{
    // Cross-sections along the blade (z, half-width): tail, hub, shaft, arrow
    // head, tip. A low ridge runs down the middle.
    struct Section {
        float z;
        float halfWidth;
    };
    const float l = handLength;
    const float w = handWidthFactor;
    const Section sections[] = {{-14.0f, 2.2f * w}, {-7.0f, 3.0f * w}, {-4.5f, 5.0f * w}, {0.0f, handRefHalfWidth},
                                {4.5f, 5.0f * w},   {9.0f, 3.0f * w},  {0.7f * l, 2.8f * w}, {0.84f * l, 4.4f * w},
                                {l, 0.0f}};
    constexpr float ridge = 1.0f;
    auto vertex = [l](float x, float y, float z) {
        // u + v falls towards the tip, so the scroll carries the glints outwards;
        // u - v spans the bevel of hand.pcx across the blade.
        const float along = 1.0f + (1.0f - z / l);
        const float across = 0.5f + 0.25f * x / handRefHalfWidth;
        return MeshVertex{(along + across) * 0.5f, (along - across) * 0.5f, x, y, z};
    };
    std::vector<MeshVertex> out;
    const int count = static_cast<int>(sizeof sections / sizeof sections[0]);
    for (int i = 0; i + 1 < count; ++i) {
        const Section& a = sections[i];
        const Section& b = sections[i + 1];
        const float ridgeA = a.halfWidth > 0.0f ? ridge * a.halfWidth / handRefHalfWidth : 0.0f;
        const float ridgeB = b.halfWidth > 0.0f ? ridge * b.halfWidth / handRefHalfWidth : 0.0f;
        const MeshVertex la = vertex(-a.halfWidth, handLift, a.z);
        const MeshVertex ca = vertex(0.0f, handLift + ridgeA, a.z);
        const MeshVertex ra = vertex(a.halfWidth, handLift, a.z);
        const MeshVertex lb = vertex(-b.halfWidth, handLift, b.z);
        const MeshVertex cb = vertex(0.0f, handLift + ridgeB, b.z);
        const MeshVertex rb = vertex(b.halfWidth, handLift, b.z);
        out.insert(out.end(), {la, ca, lb, ra, ca, rb});
        if (b.halfWidth > 0.0f) {  // the last section is the tip: no second triangles
            out.insert(out.end(), {ca, cb, lb, ca, cb, rb});
        }
    }
    return out;
}

std::vector<MeshVertex> designBody()
{
    BodyBuilder body;
    const float z0 = bodyDepth;
    // Rod: a square bar turned by 45 degrees, so one edge faces the viewer.
    const float d = rodHalfWidth * std::sqrt(2.0f);
    const Vec3 corners[4] = {{d, 0, z0}, {0, 0, z0 - d}, {-d, 0, z0}, {0, 0, z0 + d}};
    for (int i = 0; i < 4; ++i) {
        const Vec3 a = corners[i];
        const Vec3 b = corners[(i + 1) % 4];
        body.quad({a.x, bodyPivotY, a.z}, {b.x, bodyPivotY, b.z}, {b.x, rodBottomY, b.z}, {a.x, rodBottomY, a.z},
                  {0, 0.5f * (bodyPivotY + rodBottomY), z0});
    }
    // Bob: a lens with a stepped dome on each side and a narrow rim.
    const Vec3 bob{0.0f, bobCentreY, z0};
    for (int i = 0; i < bobSegments; ++i) {
        for (float side : {-1.0f, 1.0f}) {
            const float rimZ = z0 + side * bobRimHalfDepth;
            const float midZ = rimZ + side * 0.6f * bobBulge;
            const float apexZ = rimZ + side * bobBulge;
            const Vec3 o0 = ringPoint(0, bobCentreY, bobRadius, rimZ, i, bobSegments);
            const Vec3 o1 = ringPoint(0, bobCentreY, bobRadius, rimZ, i + 1, bobSegments);
            const Vec3 m0 = ringPoint(0, bobCentreY, 0.55f * bobRadius, midZ, i, bobSegments);
            const Vec3 m1 = ringPoint(0, bobCentreY, 0.55f * bobRadius, midZ, i + 1, bobSegments);
            body.quad(o0, o1, m1, m0, bob);
            body.triangle(m0, m1, {0, bobCentreY, apexZ}, bob);
        }
        body.quad(ringPoint(0, bobCentreY, bobRadius, z0 - bobRimHalfDepth, i, bobSegments),
                  ringPoint(0, bobCentreY, bobRadius, z0 - bobRimHalfDepth, i + 1, bobSegments),
                  ringPoint(0, bobCentreY, bobRadius, z0 + bobRimHalfDepth, i + 1, bobSegments),
                  ringPoint(0, bobCentreY, bobRadius, z0 + bobRimHalfDepth, i, bobSegments), bob);
    }
    // Cap over the pivot: a short octagonal drum.
    const Vec3 cap{0.0f, bodyPivotY, z0};
    for (int i = 0; i < capSegments; ++i) {
        const Vec3 f0 = ringPoint(0, bodyPivotY, capRadius, z0 - capHalfDepth, i, capSegments);
        const Vec3 f1 = ringPoint(0, bodyPivotY, capRadius, z0 - capHalfDepth, i + 1, capSegments);
        const Vec3 b0 = ringPoint(0, bodyPivotY, capRadius, z0 + capHalfDepth, i, capSegments);
        const Vec3 b1 = ringPoint(0, bodyPivotY, capRadius, z0 + capHalfDepth, i + 1, capSegments);
        body.triangle({0, bodyPivotY, z0 - capHalfDepth}, f0, f1, cap);
        body.quad(f0, f1, b1, b0, cap);
    }
    return body.vertices;
}

std::vector<MeshVertex> designGeo()
{
    // View (x, y, z) = (-0.2 z, -0.2 x, -0.2 y) around the instance's centre.
    const float tilt = torusTiltDegrees * pi / 180.0f;
    auto vertex = [tilt](int i, int j) {
        const float theta = 2.0f * pi * static_cast<float>(i) / torusMajorSegments;
        const float phi = 2.0f * pi * static_cast<float>(j) / torusMinorSegments;
        const float ring = torusMajor + torusMinor * std::cos(phi);
        const float x = ring * std::cos(theta);
        const float y0 = ring * std::sin(theta);
        const float z0 = torusMinor * std::sin(phi);
        // Lean the top away from the viewer so the ring shows its depth.
        const float y = y0 * std::cos(tilt) - z0 * std::sin(tilt);
        const float z = z0 * std::cos(tilt) + y0 * std::sin(tilt);
        const float u = torusRepeatsAround * static_cast<float>(i) / torusMajorSegments;
        const float v = static_cast<float>(j) / torusMinorSegments;
        return MeshVertex{u, v, -y / geoScale, -z / geoScale, -x / geoScale};
    };
    std::vector<MeshVertex> out;
    for (int i = 0; i < torusMajorSegments; ++i) {
        for (int j = 0; j < torusMinorSegments; ++j) {
            out.insert(out.end(), {vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)});
            out.insert(out.end(), {vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
        }
    }
    return out;
}
