// The vertex in scene space that the projection takes.
#pragma once

// Five floats, the same layout in .msh files, in memory and as the input of
// the vertex projection.
struct MeshVertex {
    float u;
    float v;
    float x;
    float y;
    float z;
};
static_assert(sizeof(MeshVertex) == 20, "MeshVertex is the .msh record");
