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

}  // namespace

void gfxReportsReset() { badSizeReported = false; }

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

void gfxDrawMesh(const MeshInstance& instance) {
    const MeshVertex* vertices = instance.vertices;
    if (vertices == nullptr) return;
    // Whole triangles only: a trailing partial triangle is dropped.
    for (int32_t i = 0; i + 2 < instance.numVertices; i += 3) {
        gfxProject(vertices[i], triangleVertices[0]);
        gfxProject(vertices[i + 1], triangleVertices[1]);
        gfxProject(vertices[i + 2], triangleVertices[2]);
        grDrawTriangle(&triangleVertices[0], &triangleVertices[1], &triangleVertices[2]);
    }
}
