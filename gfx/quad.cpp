// A quad as two triangles sharing its middle edge. In a file of its own, so
// a test program can put its own in its place and see the quads drawn.
#include "gfx/gfx.h"

void gfxDrawQuad(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d) {
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&b, &c, &d);
}
