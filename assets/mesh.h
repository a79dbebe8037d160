// Triangle meshes from .msh files, and placed instances of them.
#pragma once

#include <cstdint>

#include "gfx/vertex.h"

// An unindexed triangle list: triangle t is records 3t, 3t + 1, 3t + 2.
struct Mesh {
    int32_t numVertices = 0;
    int32_t numTriangles = 0;
    MeshVertex* vertices = nullptr;  // owned

    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
};

// A scaled, turned and offset copy of a mesh whose texture can scroll.
struct MeshInstance : Mesh {
    float scale = 0.0f;
    float offsetZ = 0.0f;
    float offsetY = 0.0f;
    float offsetX = 0.0f;
    const Mesh* source = nullptr;
    float angle = 0.0f;
    float scroll = 0.0f;
};

// The most triangles a .msh file may hold: some 14 times the largest model
// the scenes draw (288), and few enough that six instances of four such
// meshes still make a frame of a few milliseconds. A file announcing more is
// damaged or hostile and is left empty.
constexpr int32_t meshMaxTriangles = 4096;

// Loads a .msh file; triangles that draw nothing (no area, or a number that
// is not finite) are dropped, so they cost no drawing time.
void meshLoad(Mesh& mesh, const char* path);
void meshAllocate(Mesh& mesh);

void meshInstanceInit(MeshInstance& instance, const Mesh& mesh);
void meshInstancePlace(MeshInstance& instance, float angle, float offsetZ, float offsetY, float offsetX);
void meshInstanceSetScale(MeshInstance& instance, float scale);
void meshInstanceScroll(MeshInstance& instance, float step);
void meshInstanceTransform(MeshInstance& instance);
