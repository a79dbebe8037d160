// .msh files: an 8-byte header (a word that is not read, then the triangle
// count) followed by 3 x count MeshVertex records.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/data_file.h"
#include "assets/mesh.h"

namespace {

int32_t readInt32(const unsigned char* bytes) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

bool finite(const MeshVertex& v) {
    return std::isfinite(v.u) && std::isfinite(v.v) && std::isfinite(v.x) && std::isfinite(v.y) &&
           std::isfinite(v.z);
}

// A triangle with a zero cross product of its edges covers no pixel at any
// angle; one with a NaN or an infinity has no place on the screen.
bool drawsNothing(const MeshVertex* t) {
    if (!finite(t[0]) || !finite(t[1]) || !finite(t[2])) return true;
    const double ax = double(t[1].x) - t[0].x, ay = double(t[1].y) - t[0].y, az = double(t[1].z) - t[0].z;
    const double bx = double(t[2].x) - t[0].x, by = double(t[2].y) - t[0].y, bz = double(t[2].z) - t[0].z;
    return ay * bz - az * by == 0.0 && az * bx - ax * bz == 0.0 && ax * by - ay * bx == 0.0;
}

// Moves the triangles that draw something to the front, in their order;
// returns how many were dropped.
int32_t dropEmptyTriangles(Mesh& mesh) {
    int32_t kept = 0;
    for (int32_t t = 0; t < mesh.numTriangles; ++t) {
        const MeshVertex* triangle = mesh.vertices + 3 * t;
        if (drawsNothing(triangle)) continue;
        if (kept != t) std::memmove(mesh.vertices + 3 * kept, triangle, 3 * sizeof(MeshVertex));
        ++kept;
    }
    const int32_t dropped = mesh.numTriangles - kept;
    mesh.numTriangles = kept;
    mesh.numVertices = 3 * kept;
    if (kept == 0) meshAllocate(mesh);
    return dropped;
}

}  // namespace

Mesh::~Mesh() { std::free(vertices); }

void meshAllocate(Mesh& mesh) {
    std::free(mesh.vertices);
    mesh.vertices = nullptr;
    if (mesh.numVertices > 0) {
        // Zeroed, so a record nobody has written is still defined.
        mesh.vertices = static_cast<MeshVertex*>(std::calloc(static_cast<size_t>(mesh.numVertices), sizeof(MeshVertex)));
    }
    if (mesh.vertices == nullptr) {
        mesh.numVertices = 0;
        mesh.numTriangles = 0;
    }
}

void meshLoad(Mesh& mesh, const char* path) {
    DataFile file = dataFileOpen(path);
    if (file.stream == nullptr) {
        dataFileReport("mesh", path, file.problem);
        return;
    }
    unsigned char header[8] = {};
    size_t headerBytes = std::fread(header, 1, sizeof header, file.stream);
    int32_t triangles = readInt32(header + 4);
    if (headerBytes < sizeof header) {
        dataFileLine("Mesh file too short for its header, left empty: ", path);
    } else if (triangles < 0) {
        dataFileLine("Mesh file has a negative triangle count, left empty: ", path);
    } else if (triangles > meshMaxTriangles) {
        char what[120];
        std::snprintf(what, sizeof what, "Mesh file has %ld triangles, more than the %ld a mesh may have, left empty: ",
                      static_cast<long>(triangles), static_cast<long>(meshMaxTriangles));
        dataFileLine(what, path);
    } else {
        // A file that ends early keeps the whole triangles it holds: the
        // missing ones would be zero and draw nothing, but cost as much.
        const uint64_t recordBytes = file.size > sizeof header ? file.size - sizeof header : 0;
        const uint64_t held = recordBytes / (3 * sizeof(MeshVertex));
        bool endsEarly = held < static_cast<uint64_t>(triangles);
        if (endsEarly) triangles = static_cast<int32_t>(held);
        mesh.numTriangles = triangles;
        mesh.numVertices = 3 * triangles;
        meshAllocate(mesh);
        if (mesh.numTriangles != triangles) {
            dataFileLine("Out of memory for mesh file, left empty: ", path);
        } else if (mesh.numVertices > 0) {
            const size_t records =
                std::fread(mesh.vertices, sizeof(MeshVertex), static_cast<size_t>(mesh.numVertices), file.stream);
            if (records < static_cast<size_t>(mesh.numVertices)) {
                // Shorter than its size said: it changed while it was read.
                endsEarly = true;
                mesh.numTriangles = static_cast<int32_t>(records / 3);
                mesh.numVertices = 3 * mesh.numTriangles;
                if (mesh.numVertices == 0) meshAllocate(mesh);
            }
        }
        if (endsEarly) {
            dataFileLine("Mesh file ends early, only its whole triangles are kept: ", path);
        }
        if (mesh.numTriangles > 0) {
            if (const int32_t dropped = dropEmptyTriangles(mesh)) {
                char what[120];
                std::snprintf(what, sizeof what, "Mesh file has %ld triangles that draw nothing, dropped: ",
                              static_cast<long>(dropped));
                dataFileLine(what, path);
            }
        }
    }
    dataFileClose(file);
}
