#include "assets/mesh.h"
#include "tests/fuzz/fuzz_input.h"

static FuzzInputCleanup cleanup;

// Loads the file and runs every instance operation over the result, so a
// count that disagrees with the array shows up as a bad access.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzWriteInput(data, size);
    Mesh mesh;
    meshLoad(mesh, path);
    if (mesh.numVertices != 3 * mesh.numTriangles || (mesh.numVertices > 0) != (mesh.vertices != nullptr)) {
        __builtin_trap();
    }
    if (mesh.numVertices <= 30000) {
        MeshInstance instance;
        meshInstanceSetScale(instance, 0.5f);
        meshInstanceInit(instance, mesh);
        meshInstancePlace(instance, 33.0f, 1.0f, 2.0f, 3.0f);
        meshInstanceScroll(instance, 0.75f);
    }
    return 0;
}
