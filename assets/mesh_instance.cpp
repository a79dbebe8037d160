// Placed copies of meshes. The turn is a mirrored one (determinant -1): at
// angle 0 the new x is the source's z and the new z the source's x; the
// clock scene's placements are made for exactly this formula.
#include <cmath>

#include "assets/mesh.h"

namespace {

// How many records can be read from the source and written to the instance. The counts can differ,
// because the instance keeps the one from its init while the source mesh may be loaded again; the
// smaller one bounds both buffers.
int32_t sharedRecords(const MeshInstance& instance) {
    if (instance.source == nullptr || instance.vertices == nullptr || instance.source->vertices == nullptr) {
        return 0;
    }
    return instance.numVertices < instance.source->numVertices ? instance.numVertices : instance.source->numVertices;
}

}  // namespace

// The counts must be set before meshAllocate, which sizes the buffer from numVertices and clears
// both when it gets no memory. Only the address of mesh is kept, so mesh must outlive the
// instance.
void meshInstanceInit(MeshInstance& instance, const Mesh& mesh) {
    instance.numTriangles = mesh.numTriangles;
    instance.numVertices = mesh.numVertices;
    meshAllocate(instance);
    instance.source = &mesh;
    int32_t n = sharedRecords(instance);
    for (int32_t i = 0; i < n; ++i) {
        instance.vertices[i].u = mesh.vertices[i].u;
        instance.vertices[i].v = mesh.vertices[i].v;
    }
    meshInstancePlace(instance, 0.0f, 0.0f, 0.0f, 0.0f);
}

void meshInstancePlace(MeshInstance& instance, float angle, float offsetZ, float offsetY, float offsetX) {
    instance.angle = angle;
    instance.offsetZ = offsetZ;
    instance.offsetY = offsetY;
    instance.offsetX = offsetX;
    meshInstanceTransform(instance);
}

// Takes effect at the next meshInstanceTransform or meshInstancePlace. Until a scale is set it is
// 0, which puts every vertex at the offset.
void meshInstanceSetScale(MeshInstance& instance, float scale) { instance.scale = scale; }

void meshInstanceScroll(MeshInstance& instance, float step) {
    instance.scroll += step;
    if (instance.scroll > 1.0f) {
        instance.scroll -= 1.0f;
    }
    int32_t n = sharedRecords(instance);
    const MeshVertex* from = instance.source == nullptr ? nullptr : instance.source->vertices;
    // Added to the source's values, not to the instance's own, so rounding errors do not build up
    // in the vertices from call to call.
    for (int32_t i = 0; i < n; ++i) {
        instance.vertices[i].u = from[i].u + instance.scroll;
        instance.vertices[i].v = from[i].v + instance.scroll;
    }
}

void meshInstanceTransform(MeshInstance& instance) {
    // Degrees to radians. At 90, s is 1 and c about 0: with scale 1 and no offset the new z is the
    // source's z and the new x is the source's x negated.
    float theta = instance.angle * 0.017453292f;
    float s = static_cast<float>(std::sin(static_cast<double>(theta)));
    float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    float k = instance.scale;
    int32_t n = sharedRecords(instance);
    const MeshVertex* from = instance.source == nullptr ? nullptr : instance.source->vertices;
    for (int32_t i = 0; i < n; ++i) {
        // One rounding per product and sum, as 32-bit floats.
        float xk = from[i].x * k;
        float yk = from[i].y * k;
        float zk = from[i].z * k;
        float xc = xk * c;
        float xs = xk * s;
        float zc = zk * c;
        float zs = zk * s;
        instance.vertices[i].z = (xc + zs) + instance.offsetZ;
        instance.vertices[i].y = yk + instance.offsetY;
        instance.vertices[i].x = (zc - xs) + instance.offsetX;
    }
}
