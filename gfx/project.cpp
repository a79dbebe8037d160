// Scene space to window pixels: three rotations, shifts, perspective,
// 1/16-pixel snap, perspective-correct texture coordinates, colour.
#include <cmath>
#include <limits>

#include "gfx/gfx.h"

namespace {

constexpr double degreesToRadians = 0.017453292519943295;
// Adding and removing 3 * 2^18 rounds to the nearest 1/16 (ties to even)
// for magnitudes below 2^18.
constexpr float snapBias = 786432.0f;

inline float gfxSnap(float value) {
    const float biased = value + snapBias;
    return biased - snapBias;
}

}  // namespace

void gfxProject(const MeshVertex& in, ScreenVertex& out) {
    const RenderState& rs = renderState;
    float x = in.x;
    float y = in.y;
    float z = in.z;

    if (rs.rotationX != 0.0f) {
        const double theta = rs.rotationX * degreesToRadians;
        const float c = static_cast<float>(std::cos(theta));
        const float s = static_cast<float>(std::sin(theta));
        const float ny = y * c + z * s;
        const float nz = z * c - y * s;
        y = ny;
        z = nz;
    }
    if (rs.rotationZ != 0.0f) {
        const double theta = rs.rotationZ * degreesToRadians;
        const float c = static_cast<float>(std::cos(theta));
        const float s = static_cast<float>(std::sin(theta));
        const float nx = x * c + y * s;
        const float ny = y * c - x * s;
        x = nx;
        y = ny;
    }
    if (rs.rotationY != 0.0f) {
        const double theta = rs.rotationY * degreesToRadians;
        const float c = static_cast<float>(std::cos(theta));
        const float s = static_cast<float>(std::sin(theta));
        const float nx = x * c + z * s;
        const float nz = z * c - x * s;
        x = nx;
        z = nz;
    }

    const float depth = rs.viewDistance + z;
    const float q = 1.0f / depth;

    out.r = static_cast<float>(rs.red);
    out.g = static_cast<float>(rs.green);
    out.b = static_cast<float>(rs.blue);
    out.a = static_cast<float>(rs.alpha);

    // There is no near plane. A vertex at or behind the eye would arrive
    // mirrored or at infinity; non-finite window coordinates and q 0 make
    // the device drop every primitive that uses it.
    if (!(depth > 0.0f) || !std::isfinite(q)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        out.x = nan;
        out.y = nan;
        out.q = 0.0f;
        out.s = 0.0f;
        out.t = 0.0f;
        return;
    }

    out.q = q;
    out.x = gfxSnap((x + rs.shiftX) * 256.0f * q + rs.centerX);
    out.y = gfxSnap((y + rs.shiftY) * 256.0f * q + rs.centerY);
    // 255, not 256: u = 1 stops one texel step short of a full repeat.
    out.s = in.u * 255.0f * q;
    out.t = in.v * 255.0f * q;
}
