// The hack's whole frame in a 1920 x 1080 window of another client, as
// under xscreensaver: messages, clear, the scene, the swap and presenting
// into the foreign window (paced at 60 Hz, so the wall time is the pacing
// and the process's CPU time is the figure). Needs an X display of at least
// that size (Xvfb -screen 0 1920x1080x24); skipped without DISPLAY.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "app/saver.h"
#include "platform/linux/registry.h"
#include "platform/linux/sdl_window.h"
#include "platform/win32.h"
#include "scenes/scene.h"
#include "settings/settings.h"

namespace {

constexpr int windowWidth = 1920, windowHeight = 1080;

Display* display = nullptr;
bool opened = false;
char screenLabel[64];

bool hackReady(benchmark::State& state) {
    if (opened) return true;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        state.SkipWithError("no DISPLAY");
        return false;
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("cannot open the display");
        return false;
    }
    const int screen = DefaultScreen(display);
    std::snprintf(screenLabel, sizeof screenLabel, "screen %dx%d", DisplayWidth(display, screen),
                  DisplayHeight(display, screen));
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, windowWidth, windowHeight,
                                              0, 0, BlackPixel(display, screen));
    XMapWindow(display, window);
    XSync(display, False);

    // The default settings, whatever the user's file holds.
    setenv("XDG_CONFIG_HOME", "/nonexistent/veltrane-bench", 1);
    registrySetVolatile(true);
    setenv("VELTRANE_DATA_DIR", VELTRANE_DATA_BUILD_DIR, 0);
    settingsLoad();
    platformSetForeignWindow(window);
    if (!saverCreateWindow(nullptr, SW_SHOWDEFAULT)) {
        state.SkipWithError("the saver cannot draw into the window");
        return false;
    }
    opened = true;
    return true;
}

// Argument: the scene (1 logo, 2 clock, 3 pool, 4 spark).
void BM_HackFrame(benchmark::State& state) {
    if (!hackReady(state)) return;
    sceneStopCurrent();
    fadeState = FADE_NONE;
    sceneSelect(static_cast<int32_t>(state.range(0)));
    MSG message;
    for (auto _ : state) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        saverFrame();
    }
    state.SetLabel(screenLabel);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HackFrame)
    ->Arg(SCENE_LOGO)
    ->Arg(SCENE_CLOCK)
    ->Arg(SCENE_POOL)
    ->Arg(SCENE_SPARK)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The device is released before exit, as the hack releases it at SIGTERM.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (opened) saverStop();
    if (display != nullptr) XCloseDisplay(display);
    return 0;
}
