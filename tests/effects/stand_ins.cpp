// The graphics layer, the fire palette and the debugger output as the
// effects see them, recorded instead of drawn.
#include "assets/assets.h"
#include "gfx/gfx.h"
#include "platform/debug_output.h"
#include "platform/win32.h"
#include "tests/effects/support.h"

std::vector<DrawnVertex> drawnVertices;
std::vector<std::string> debugTexts;

namespace {
uint8_t colour[4] = {0, 0, 0, 0};
}

uint32_t firePalette[256];

void gfxSetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

void gfxVertex(float x, float y, float z, float u, float v) {
    drawnVertices.push_back(DrawnVertex{colour[0], colour[1], colour[2], colour[3], x, y, z, u, v});
}

namespace {
void recordDebugText(const char* text) { debugTexts.emplace_back(text); }
// Debug output reaches the recorder through the host layer's hook.
struct DebugOutputRecorder {
    DebugOutputRecorder() { debugOutputSetHook(recordDebugText); }
} debugOutputRecorder;
}  // namespace
