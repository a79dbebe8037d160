// The look of the nine data files, as named numbers. The meshes are laid out
// in view units (what the clock scene shows after placing them) and turned
// back into file coordinates by the placements below, so sizes here are the
// sizes on screen at the scene's view distance.
#pragma once

namespace mkdata {

// --- Placements the clock scene applies (scale, then view offsets). ---------
constexpr float dialScale = 0.7f;         // clockfInstance
constexpr float bodyScale = 1.2f;         // clkInstance
constexpr float bodyViewZ = -60.0f;       // offset y 60, turned into depth by rotation x 90
constexpr float bodyPivotY = 80.0f;       // the sway turns about the scene origin, 80 above the shifted view
constexpr float geoScale = 0.2f;          // geoInstanceA/B

// --- Texture coordinates: the device spans a texture's longer side with 256
// units and the saver multiplies u, v by 255.
constexpr float squareTexelsPerUnit = 127.5f;  // 128-texel side: texel = u * 127.5
constexpr int squareSize = 128;

// --- clock.pcx: a round dial centred in the texture, brass outside it. -------
constexpr float dialTexCentre = 64.0f;     // texel coordinates, edges at integers
constexpr float dialTexFace = 56.0f;       // ivory face radius
constexpr float dialTexBezel = 62.5f;      // outer edge of the brass bezel = mesh rim
constexpr float dialTexNumerals = 40.0f;   // radius of the numerals' centres
constexpr float dialTexHourMarkIn = 47.5f;
constexpr float dialTexMinuteMarkIn = 51.5f;
constexpr float dialTexMarkOut = 54.5f;
constexpr int numeralPixelWidth = 11;      // glyphs are drawn taller than wide because
constexpr int numeralPixelHeight = 15;     // the dial is seen from 22 degrees above
// The body's brass: a light ramp along the top-left corner's diagonal, from
// texel (rampStart, rampStart) dark to (rampEnd, rampEnd) bright.
constexpr float rampStart = 1.5f;
constexpr float rampEnd = 17.5f;

// --- clockf.msh: the flat dial. ---------------------------------------------
constexpr float dialRadius = 77.0f;  // view units; 0.7 x 110 in the file
constexpr int dialSegments = 48;

// --- hand.msh: one blade along +z, pivot at the origin (file units). --------
constexpr float handLength = 79.0f;  // minute hand 63, hour hand 39.5 view units
constexpr float handLift = 4.0f;     // minute hand 3.2, hour hand 2.0 above the dial
// Blades are broad because the dial is seen from low down: a hand pointing
// at 3 or 9 shows only about a third of its width.
constexpr float handWidthFactor = 1.4f;  // on the section widths of designHandMesh
constexpr float handRefHalfWidth = 6.0f * handWidthFactor;  // half-width that spans the blade's bevel
constexpr int handSheenBands = 2;    // glints per texture repeat along u + v

// --- clk.msh: a brass pendulum hanging from the sway pivot, behind the dial.
constexpr float bodyDepth = 96.0f;       // view z; the dial reaches back to 77
constexpr float rodHalfWidth = 2.0f;
constexpr float rodBottomY = -2.0f;
constexpr float bobCentreY = -36.0f;
constexpr float bobRadius = 33.0f;
constexpr float bobRimHalfDepth = 2.5f;
constexpr float bobBulge = 5.0f;
constexpr int bobSegments = 20;
constexpr float capRadius = 8.0f;
constexpr float capHalfDepth = 3.0f;
constexpr int capSegments = 8;

// --- geo.msh: a faceted torus that faces the viewer, tilted back. -----------
// Small enough to stay whole on a 640 x 480 screen where the scene's swing,
// bob and sway are all at their widest together (its centre then lies some
// 50 pixels from a corner, 80 units from the eye).
constexpr float torusMajor = 6.6f;  // view units around the instance centre
constexpr float torusMinor = 4.2f;
constexpr int torusMajorSegments = 18;
constexpr int torusMinorSegments = 8;
constexpr float torusTiltDegrees = 35.0f;
constexpr float torusRepeatsAround = 2.0f;  // fire texture repeats along the ring

// --- flare.tga: a Gaussian glow; the spark scene draws alpha above 67. ------
constexpr float flareVisibleRadius = 0.8f;  // fraction of the half-size where 67 is reached
constexpr float flareZeroRadius = 0.97f;    // zero from here out, so the wrap shows nothing
constexpr int flareCut = 67;

// --- Title and logo lettering. -----------------------------------------------
constexpr int wideWidth = 256;
constexpr int wideHeight = 128;
constexpr int titleBoxWidth = 236;
constexpr int titleBoxHeight = 84;
constexpr int logoBoxWidth = 228;
constexpr int logoBoxHeight = 78;

}  // namespace mkdata
