// Immediate-mode runs of points, triangles and quads, and mesh drawing.
#include <cstdio>

#include "gfx/gfx.h"
#include "platform/win32.h"

namespace {

int32_t primitiveSize = 0;
int32_t vertexCount = 0;
ScreenVertex primitiveVertices[4];
// Separate from the run's vertices, so a mesh drawn inside a run leaves
// that run's pending primitive intact.
ScreenVertex triangleVertices[3];
bool badSizeReported = false;

// Screens of mesh triangles (by the window rectangle each covers) one frame
// may draw. The clock scene's meshes cover at most 0.85; hostile mesh
// files could otherwise cover the screen tens of thousands of times and hold
// one frame, and with it Escape, for minutes.
constexpr double meshScreensPerFrame = 16.0;
double meshCovered = 0.0;  // window pixels this frame's mesh triangles covered
bool meshBudgetReported = false;

// The part of the screen the triangle's bounding rectangle covers, in
// window pixels; 0 for a triangle the device drops (not finite).
double screenCover(const ScreenVertex* t) {
    const double width = 2.0 * renderState.centerX, height = 2.0 * renderState.centerY;
    double x0 = t[0].x, x1 = t[0].x, y0 = t[0].y, y1 = t[0].y;
    for (int i = 1; i < 3; ++i) {
        x0 = t[i].x < x0 ? t[i].x : x0;
        x1 = t[i].x > x1 ? t[i].x : x1;
        y0 = t[i].y < y0 ? t[i].y : y0;
        y1 = t[i].y > y1 ? t[i].y : y1;
    }
    if (!(x0 <= x1 && y0 <= y1)) return 0.0;  // a NaN among them
    x0 = x0 < 0.0 ? 0.0 : x0;
    y0 = y0 < 0.0 ? 0.0 : y0;
    x1 = x1 > width ? width : x1;
    y1 = y1 > height ? height : y1;
    return x1 > x0 && y1 > y0 ? (x1 - x0 + 1.0) * (y1 - y0 + 1.0) : 0.0;
}

}  // namespace

void gfxReportsReset() {
    badSizeReported = false;
    meshBudgetReported = false;
}

void gfxMeshBudgetReset() { meshCovered = 0.0; }

void gfxBegin(int32_t size) {
    vertexCount = 0;
    if (size < 1 || size > 4) {
        // The vertex buffer holds four; refuse the run rather than clamp,
        // so a wrong caller draws nothing instead of the wrong primitives.
        primitiveSize = 0;
        if (!badSizeReported) {
            badSizeReported = true;
            char text[80];
            std::snprintf(text, sizeof text, "gfxBegin: primitive size %d refused, expected 1 to 4\n",
                          static_cast<int>(size));
            OutputDebugStringA(text);
        }
        return;
    }
    primitiveSize = size;
}

void gfxVertex(float x, float y, float z, float u, float v) {
    if (primitiveSize == 0) return;
    const MeshVertex in = {u, v, x, y, z};
    gfxProject(in, primitiveVertices[vertexCount]);
    vertexCount += 1;
    if (vertexCount != primitiveSize) return;
    switch (primitiveSize) {
    case 1:
        grDrawPoint(&primitiveVertices[0]);
        break;
    case 3:
        grDrawTriangle(&primitiveVertices[0], &primitiveVertices[1], &primitiveVertices[2]);
        break;
    case 4:
        gfxDrawQuad(primitiveVertices[0], primitiveVertices[1], primitiveVertices[2], primitiveVertices[3]);
        break;
    default:  // pairs are collected and dropped
        break;
    }
    vertexCount = 0;
}

void gfxEnd() {
    vertexCount = 0;
    primitiveSize = 0;
}

void gfxDrawMesh(const MeshVertex* vertices, int32_t numVertices) {
    if (vertices == nullptr) return;
    const double budget = meshScreensPerFrame * 4.0 * double(renderState.centerX) * double(renderState.centerY);
    // Whole triangles only: a trailing partial triangle is dropped.
    for (int32_t i = 0; i + 2 < numVertices; i += 3) {
        if (meshCovered > budget) return;
        gfxProject(vertices[i], triangleVertices[0]);
        gfxProject(vertices[i + 1], triangleVertices[1]);
        gfxProject(vertices[i + 2], triangleVertices[2]);
        meshCovered += screenCover(triangleVertices);
        if (meshCovered > budget) {
            // The rest of this frame's mesh triangles are left out.
            if (!meshBudgetReported) {
                meshBudgetReported = true;
                char text[160];
                std::snprintf(text, sizeof text,
                              "gfxDrawMesh: the meshes cover the screen more than %d times in one frame; the rest "
                              "of such frames is not drawn\n",
                              static_cast<int>(meshScreensPerFrame));
                OutputDebugStringA(text);
            }
            return;
        }
        grDrawTriangle(&triangleVertices[0], &triangleVertices[1], &triangleVertices[2]);
    }
}
