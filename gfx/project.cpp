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

// cos and sin of the last angle of one axis: a scene turns by the same
// angles for a whole frame, so they are worked out once per change.
struct Turn {
    float degrees = 0.0f;
    float c = 1.0f, s = 0.0f;
};
Turn turnX, turnZ, turnY;

// One rotation by `degrees`: a' = a cos + b sin, b' = b cos - a sin, both
// from the old values. An angle of exactly 0 leaves the pair untouched.
inline void turnPair(Turn& turn, float& a, float& b, float degrees) {
    if (degrees == 0.0f) return;
    if (degrees != turn.degrees) {
        const double theta = degrees * degreesToRadians;
        turn.c = static_cast<float>(std::cos(theta));
        turn.s = static_cast<float>(std::sin(theta));
        turn.degrees = degrees;
    }
    const float na = a * turn.c + b * turn.s;
    const float nb = b * turn.c - a * turn.s;
    a = na;
    b = nb;
}

}  // namespace

void gfxProject(const MeshVertex& in, ScreenVertex& out) {
    const RenderState& rs = renderState;
    float x = in.x;
    float y = in.y;
    float z = in.z;

    // x axis first, then z, then y, each on the result of the one before.
    turnPair(turnX, y, z, rs.rotationX);
    turnPair(turnZ, x, y, rs.rotationZ);
    turnPair(turnY, x, z, rs.rotationY);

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
