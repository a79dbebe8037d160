// The host layer as the device sees it: debugger output recorded, one SDL
// window behind a fixed handle.
#include <SDL.h>

#include "glide/presenter_sdl.h"
#include "platform/debug_output.h"
#include "tests/glide/support.h"

std::vector<std::string> debugTexts;
SDL_Window* testSdlWindow = nullptr;

namespace {
void recordDebugText(const char* text) { debugTexts.emplace_back(text); }
// Debug output reaches the recorder through the host layer's hook.
struct DebugOutputRecorder {
    DebugOutputRecorder() { debugOutputSetHook(recordDebugText); }
} debugOutputRecorder;

SDL_Window* testWindow(uintptr_t handle) { return handle == testWindowHandle ? testSdlWindow : nullptr; }

void testPixelSize(SDL_Window* window, int* width, int* height) {
    *width = *height = 0;
    if (window) SDL_GetWindowSizeInPixels(window, width, height);
}

const GlideSdlWindows testWindows = {testWindow, testPixelSize};
struct TestWindowsInstaller {
    TestWindowsInstaller() { glideSetSdlWindows(&testWindows); }
} testWindowsInstaller;
}  // namespace

// SDL's video start-up keeps a D-Bus connection whose buffer the library
// never frees; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
