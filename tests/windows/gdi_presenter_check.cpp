// Checks of Glide's GDI presenter on a real (or Wine's) Win32 window: which
// windows get it, the full-monitor takeover, where the frame lands with its
// bars, row order, the ignored alpha byte, the 60 Hz cap and the pointer.
// Prints "ok"/"FAIL" lines and the measured frame rates; exit code 1 on any
// failure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "glide/presenter.h"

namespace {

int failures = 0;

// A failure is counted and the run goes on, so one run reports as many results as it can; main()
// turns the count into the exit code.
void check(bool condition, const char* what) {
    std::printf("%s %s\n", condition ? "ok" : "FAIL", what);
    if (!condition) ++failures;
}

constexpr int frameW = 640, frameH = 480;
constexpr uint32_t red = 0x00FF0000;  // alpha 0, as the saver clears it
// Red carries alpha 0 and blue alpha 255. Both have to show at full strength, which fails if the
// presenter blends by that byte.
constexpr uint32_t blue = 0xFF0000FF;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// This is called twice. The second registration fails because the class already exists, which does
// no harm: the window is created from the first one.
HWND makeWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    // With a white background, a black bar read back from the window must have been painted there.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "VeltranePresenterCheck";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "VeltranePresenterCheck", "Presenter check", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  40, 40, frameW, frameH, nullptr, nullptr, windowClass.hInstance, nullptr);
    return window;
}

// Handles what is waiting and returns at once when the queue is empty, so it can sit inside a
// timed loop.
void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The pointer's display count, left as it was.
int cursorCount() {
    // ShowCursor returns the count after its change, so one less is the count before the call; the
    // second call undoes the first.
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

// The margin of 24 per channel leaves room for scaling and the display's colour depth. GetPixel's
// failure value reads as white, so a probe that fails cannot pass for black, red or blue.
bool closeTo(COLORREF pixel, int r, int g, int b) {
    return std::abs(GetRValue(pixel) - r) <= 24 && std::abs(GetGValue(pixel) - g) <= 24 &&
           std::abs(GetBValue(pixel) - b) <= 24;
}

// The counter's starting point is arbitrary, so just the difference between two calls means
// anything.
double seconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int main() {
    check(glidePresenterForWindow(0) == nullptr, "no presenter for a null handle");
    // The handle's value is kept after the window is gone, to show that a stale handle is refused
    // as well as a null one.
    HWND gone = makeWindow();
    DestroyWindow(gone);
    check(glidePresenterForWindow(reinterpret_cast<uintptr_t>(gone)) == nullptr,
          "no presenter for a destroyed window");

    HWND window = makeWindow();
    const GlidePresenter* presenter = glidePresenterForWindow(reinterpret_cast<uintptr_t>(window));
    check(presenter != nullptr, "a presenter for a live window");
    if (!presenter) return 1;

    // The count is taken before open() and later compared with itself, so the checks do not depend
    // on its starting value.
    const int cursorBefore = cursorCount();
    check(presenter->open(reinterpret_cast<uintptr_t>(window), frameW, frameH), "open succeeds");
    pump();
    check(cursorCount() == cursorBefore - 1, "the pointer is hidden while the device is open");

    MONITORINFO monitor{};
    // GetMonitorInfoA fails unless the size is filled in first.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT bounds, client;
    GetWindowRect(window, &bounds);
    GetClientRect(window, &client);
    check(EqualRect(&bounds, &monitor.rcMonitor) != 0, "the window covers its monitor");
    check((GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION) == 0, "the window has no caption or frame");
    // A client rectangle starts at 0, 0, so its right and bottom are its width and height.
    const int windowW = client.right, windowH = client.bottom;
    std::printf("client %d x %d\n", windowW, windowH);

    // Lower half red, upper half blue when row 0 is the bottom row.
    std::vector<uint32_t> frame(frameW * frameH);
    for (int y = 0; y < frameH; ++y)
        for (int x = 0; x < frameW; ++x) frame[y * frameW + x] = y < frameH / 2 ? red : blue;

    // The probe positions below all derive from this rectangle, so they suit whatever monitor the
    // check runs on.
    const GlideRect r = glideLetterbox(windowW, windowH, frameW, frameH);
    struct Orientation {
        bool bottomUp;
        int topR, topB, bottomR, bottomB;
        const char* name;
    };
    // Green is 0 in both colours, so the table holds just red and blue. The same frame is shown
    // both ways and the expected halves trade places.
    const Orientation orientations[] = {
        {true, 0, 255, 255, 0, "bottom-up frame: row 0 at the bottom"},
        {false, 255, 0, 0, 255, "top-down frame: row 0 at the top"},
    };
    for (const Orientation& o : orientations) {
        HDC dc = GetDC(window);
        // White wipes out the last picture, so neither the frame nor the bars can pass on pixels
        // left from an earlier round.
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(window, dc);
        // The last argument is 0, so this frame is shown without pacing.
        presenter->present(frame.data(), frameW, frameH, o.bottomUp, 0);
        dc = GetDC(window);
        const int cx = r.x + r.w / 2;
        // A quarter and three quarters of the way down are the middles of the two halves, well
        // away from the edge where scaling may mix the colours.
        const COLORREF top = GetPixel(dc, cx, r.y + r.h / 4), bottom = GetPixel(dc, cx, r.y + 3 * r.h / 4);
        std::printf("%s: top %06lx bottom %06lx (0xBBGGRR)\n", o.name, (unsigned long)top, (unsigned long)bottom);
        check(closeTo(top, o.topR, 0, o.topB) && closeTo(bottom, o.bottomR, 0, o.bottomB), o.name);
        // Bars only where the window is not 4:3; each bar checked at its middle.
        if (r.x > 2) {
            // The right bar is measured from what remains after the frame, so it need not be as
            // wide as the left one.
            check(closeTo(GetPixel(dc, r.x / 2, windowH / 2), 0, 0, 0) &&
                      closeTo(GetPixel(dc, r.x + r.w + (windowW - r.x - r.w) / 2, windowH / 2), 0, 0, 0),
                  "black bars left and right of the frame");
            // The frame starts where the bar ends.
            const int y = r.y + 3 * r.h / 4;
            // Three pixels to either side of the edge are probed. The condition r.x > 2 keeps r.x
            // - 3 from going below zero.
            check(closeTo(GetPixel(dc, r.x + 3, y), o.bottomR, 0, o.bottomB) && closeTo(GetPixel(dc, r.x - 3, y), 0, 0, 0),
                  "the frame fills the letterbox up to the left bar");
        }
        if (r.y > 2)
            check(closeTo(GetPixel(dc, windowW / 2, r.y / 2), 0, 0, 0) &&
                      closeTo(GetPixel(dc, windowW / 2, r.y + r.h + (windowH - r.y - r.h) / 2), 0, 0, 0),
                  "black bars above and below the frame");
        ReleaseDC(window, dc);
    }

    // A frame of the letterbox's size (native resolution) is copied 1:1:
    // its one-pixel steps stay one pixel, with nothing blended between.
    int reportedW = 0, reportedH = 0;
    presenter->windowSize(&reportedW, &reportedH);
    check(reportedW == windowW && reportedH == windowH, "the window's size is the client area's");
    std::vector<uint32_t> native(size_t(r.w) * size_t(r.h));
    // The left half is white, the right half black, and the last column white again. With a width
    // of 1440, columns 0 to 719 are white, 720 to 1438 black and 1439 white.
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) native[size_t(y) * r.w + x] = x < r.w / 2 || x == r.w - 1 ? 0xFFFFFFu : 0u;
    presenter->present(native.data(), r.w, r.h, true, 0);
    {
        HDC dc = GetDC(window);
        const int y = r.y + r.h / 2;
        // The comparison is exact, without closeTo(). A picture off by one column, or scaled at
        // all, would move or blur the step in the middle or the single white column at the end.
        const bool sharp = GetPixel(dc, r.x, y) == RGB(255, 255, 255) &&
                           GetPixel(dc, r.x + r.w / 2 - 1, y) == RGB(255, 255, 255) &&
                           GetPixel(dc, r.x + r.w / 2, y) == RGB(0, 0, 0) &&
                           GetPixel(dc, r.x + r.w - 2, y) == RGB(0, 0, 0) &&
                           GetPixel(dc, r.x + r.w - 1, y) == RGB(255, 255, 255);
        check(sharp, "a frame of the letterbox's size is shown 1:1");
        if (r.x > 0) check(GetPixel(dc, r.x - 1, y) == RGB(0, 0, 0), "the bar ends where the 1:1 frame starts");
        ReleaseDC(window, dc);
    }

    // What a frame costs with no wait: figures, not checks. The first frames
    // are halftoned; after them the presenter may have chosen plain scaling.
    auto costOfPresent = [&](const char* when) {
        const int frames = 30;
        const double start = seconds();
        for (int i = 0; i < frames; ++i) presenter->present(frame.data(), frameW, frameH, true, 0);
        std::printf("present without pacing, %s: %.2f ms per %d x %d frame into %d x %d\n", when,
                    (seconds() - start) * 1000.0 / frames, frameW, frameH, r.w, r.h);
    };
    costOfPresent("first frames");

    // The cap: n frames at refreshes/60 s each take at least (n - 1) periods.
    struct Pace {
        int refreshes, frames;
    };
    // Both cases last at least one second: 60 periods of 1/60 s, and 30 periods of 2/60 s.
    for (const Pace p : {Pace{1, 61}, Pace{2, 31}}) {
        const double start = seconds();
        for (int i = 0; i < p.frames; ++i) {
            presenter->present(frame.data(), frameW, frameH, true, p.refreshes);
            pump();
        }
        const double elapsed = seconds() - start;
        // The first frame may have nothing to wait for, so n frames guarantee n - 1 periods.
        const double minimum = (p.frames - 1) * p.refreshes / 60.0;
        std::printf("refreshes %d: %d frames in %.3f s, %.1f frames per second\n", p.refreshes, p.frames, elapsed,
                    (p.frames - 1) / elapsed);
        char what[96];
        std::snprintf(what, sizeof what, "no faster than %d frames per second", 60 / p.refreshes);
        // Two milliseconds are allowed for the timer. There is no upper limit, so a slow machine
        // still passes.
        check(elapsed >= minimum - 0.002, what);
    }

    costOfPresent("after 130 frames");
    {
        const int frames = 30;
        const double start = seconds();
        // The native frame needs no scaling, so this figure set against the ones above shows what
        // scaling costs.
        for (int i = 0; i < frames; ++i) presenter->present(native.data(), r.w, r.h, true, 0);
        std::printf("present without pacing, 1:1: %.2f ms per %d x %d frame\n", (seconds() - start) * 1000.0 / frames,
                    r.w, r.h);
    }

    presenter->close();
    check(cursorCount() == cursorBefore, "closing shows the pointer again");
    // The pointer's count is a running total, so a second close() that showed the pointer again
    // would leave it one too high.
    presenter->close();
    check(cursorCount() == cursorBefore, "a second close changes nothing");
    DestroyWindow(window);
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
