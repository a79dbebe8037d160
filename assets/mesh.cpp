// .msh files: an 8-byte header (a word that is not read, then the triangle
// count) followed by 3 x count MeshVertex records.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/data_file.h"
#include "assets/mesh.h"

namespace {

// Far beyond any model the saver draws (60 MiB of records); a count above
// this is a damaged header, not a mesh.
constexpr int32_t meshMaxTriangles = 1 << 20;

int32_t readInt32(const unsigned char* bytes) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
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
        dataFileLine("Mesh file has an impossible triangle count, left empty: ", path);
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
    }
    dataFileClose(file);
}
