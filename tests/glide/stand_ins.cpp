// The host layer as the device sees it: debugger output recorded, one SDL
// window behind a fixed handle.
#include <SDL.h>

#include "platform/debug_output.h"
#include "platform/linux/sdl_window.h"
#include "platform/win32.h"
#include "tests/glide/support.h"

std::vector<std::string> debugTexts;
SDL_Window* testSdlWindow = nullptr;

namespace {
void recordDebugText(const char* text) { debugTexts.emplace_back(text); }
// Debug output reaches the recorder through the host layer's hook.
struct DebugOutputRecorder {
    DebugOutputRecorder() { debugOutputSetHook(recordDebugText); }
} debugOutputRecorder;
}  // namespace

SDL_Window* platformSdlWindow(HWND window) {
    return reinterpret_cast<uintptr_t>(window) == testWindowHandle ? testSdlWindow : nullptr;
}

void sdlWindowPixelSize(SDL_Window* window, int* width, int* height) {
    *width = *height = 0;
    if (window) SDL_GetWindowSizeInPixels(window, width, height);
}

// SDL's video start-up keeps a D-Bus connection whose buffer the library
// never frees; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
