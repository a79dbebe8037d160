// The debugger output recorded, and the mesh store's destructor, which the
// graphics layer does not link.
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "platform/debug_output.h"
#include "tests/gfx/fake_glide.h"

std::vector<std::string> debugTexts;

namespace {
void recordDebugText(const char* text) { debugTexts.emplace_back(text); }
// Debug output reaches the recorder through the host layer's hook.
struct DebugOutputRecorder {
    DebugOutputRecorder() { debugOutputSetHook(recordDebugText); }
} debugOutputRecorder;
}  // namespace

Mesh::~Mesh() { delete[] vertices; }
