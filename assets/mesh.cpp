// .msh files: an 8-byte header (a word that is not read, then the triangle
// count) followed by 3 x count MeshVertex records.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/mesh.h"
#include "platform/win32.h"

namespace {

// Far beyond any model the saver draws (60 MiB of records); a count above
// this is a damaged header, not a mesh.
constexpr int32_t meshMaxTriangles = 1 << 20;

void meshReport(const char* what, const char* path) {
    OutputDebugStringA(what);
    OutputDebugStringA(path);
    OutputDebugStringA("\n");
}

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
        // Zeroed, so records a short file does not supply are defined.
        mesh.vertices = static_cast<MeshVertex*>(std::calloc(static_cast<size_t>(mesh.numVertices), sizeof(MeshVertex)));
    }
    if (mesh.vertices == nullptr) {
        mesh.numVertices = 0;
        mesh.numTriangles = 0;
    }
}

void meshLoad(Mesh& mesh, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        meshReport("Couldn't read mesh file: ", path);
        return;
    }
    unsigned char header[8] = {};
    size_t headerBytes = std::fread(header, 1, sizeof header, file);
    int32_t triangles = readInt32(header + 4);
    if (headerBytes < sizeof header) {
        meshReport("Mesh file too short for its header, left empty: ", path);
    } else if (triangles < 0) {
        meshReport("Mesh file has a negative triangle count, left empty: ", path);
    } else if (triangles > meshMaxTriangles) {
        meshReport("Mesh file has an impossible triangle count, left empty: ", path);
    } else {
        mesh.numTriangles = triangles;
        mesh.numVertices = 3 * triangles;
        meshAllocate(mesh);
        if (mesh.numTriangles != triangles) {
            meshReport("Out of memory for mesh file, left empty: ", path);
        } else if (mesh.numVertices > 0) {
            size_t records = std::fread(mesh.vertices, sizeof(MeshVertex), static_cast<size_t>(mesh.numVertices), file);
            if (records < static_cast<size_t>(mesh.numVertices)) {
                // The rest stays zero from meshAllocate; a partly read record
                // is cleared too, so no half vertex is drawn.
                std::memset(mesh.vertices + records, 0, sizeof(MeshVertex));
                meshReport("Mesh file ends early, missing records are zero: ", path);
            }
        }
    }
    std::fclose(file);
}
