// Frames shown in the saver's window with GDI. Like a board taking over the
// display, opening the device makes the window borderless and topmost over
// its whole monitor and hides the pointer. A frame of the largest 4:3
// rectangle that fits (the device drawing at native resolution) is blitted
// 1:1 into it, a smaller one scaled up; black bars around it. Frames come no more
// often than 60 times a second: DwmFlush keeps to the compositor's refresh,
// a waitable timer caps the rate on faster displays and without composition.
// A child window (a preview) is drawn where it is. Halftoning gives way to
// plain scaling where it would eat a quarter of a frame (Wine, very large
// monitors). Nothing is allocated per frame.
#include <dwmapi.h>
#include <windows.h>

#include <cstdio>

#include "glide/presenter.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

struct GdiPresenterState {
    HWND window = nullptr;
    BITMAPINFO frameInfo{};
    HANDLE timer = nullptr;
    // Without a high-resolution timer the system tick is raised to 1 ms for
    // as long as the device is open.
    bool raisedTimerResolution = false;
    bool composition = false;
    bool hidCursor = false;
    double counterFrequency = 1.0;
    double deadline = 0.0;
    int windowW = 0, windowH = 0;  // client area, asked once per frame
    int stretchMode = HALFTONE;
    int timedFrames = 0;
    double stretchSeconds = 0.0;
};

// The first frames may be slow for reasons of their own (caches, the window
// being mapped); the cost of halftoning is judged on the ones after them.
constexpr int stretchWarmUpFrames = 10;
constexpr int stretchTimedFrames = 60;
constexpr double stretchBudgetSeconds = 1.0 / 240.0;

GdiPresenterState gdi;

double gdiNow() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / gdi.counterFrequency;
}

void gdiWait(double seconds) {
    if (seconds <= 0.0) return;
    if (gdi.timer) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(seconds * 1e7);  // relative, 100 ns units
        if (due.QuadPart == 0) return;
        if (SetWaitableTimer(gdi.timer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(gdi.timer, INFINITE);
            return;
        }
    }
    // Rounded up: waking early would let a frame come too soon.
    Sleep(static_cast<DWORD>(seconds * 1000.0 + 0.999));
}

// The whole monitor the window is on, without frame or caption.
void gdiTakeOverMonitor(HWND window) {
    const LONG_PTR frame = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    SetWindowLongPtrA(window, GWL_STYLE, (GetWindowLongPtrA(window, GWL_STYLE) & ~frame) | WS_POPUP);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOPMOST, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

void gdiJudgeStretch(double seconds) {
    if (gdi.stretchMode != HALFTONE || ++gdi.timedFrames <= stretchWarmUpFrames) return;
    gdi.stretchSeconds += seconds;
    if (gdi.timedFrames < stretchWarmUpFrames + stretchTimedFrames) return;
    const double average = gdi.stretchSeconds / stretchTimedFrames;
    if (average > stretchBudgetSeconds) {
        gdi.stretchMode = COLORONCOLOR;
        char text[128];
        std::snprintf(text, sizeof text, "glide: halftone scaling takes %.1f ms a frame; using plain scaling\n",
                      average * 1000.0);
        OutputDebugStringA(text);
    }
    gdi.timedFrames = -1;  // judged once per device
}

void gdiClose() {
    if (gdi.hidCursor) ShowCursor(TRUE);
    if (gdi.timer) CloseHandle(gdi.timer);
    if (gdi.raisedTimerResolution) timeEndPeriod(1);
    gdi = GdiPresenterState();
}

bool gdiOpen(uintptr_t window, int width, int height) {
    gdiClose();
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!IsWindow(hwnd) || width <= 0 || height <= 0) return false;
    gdi.window = hwnd;
    // A child window (a preview inside another program) keeps its place,
    // and the pointer stays that program's.
    if ((GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) == 0) {
        gdiTakeOverMonitor(hwnd);
        ShowCursor(FALSE);
        gdi.hidCursor = true;
    }

    BITMAPINFOHEADER& header = gdi.frameInfo.bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;  // 0xAARRGGBB in memory is B, G, R, A: BI_RGB's order
    header.biCompression = BI_RGB;

    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
        gdi.counterFrequency = static_cast<double>(frequency.QuadPart);

    gdi.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!gdi.timer) {
        gdi.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        gdi.raisedTimerResolution = timeBeginPeriod(1) == TIMERR_NOERROR;
    }

    BOOL enabled = FALSE;
    gdi.composition = SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled;
    RECT client;
    if (GetClientRect(hwnd, &client)) {
        gdi.windowW = client.right - client.left;
        gdi.windowH = client.bottom - client.top;
    }
    return true;
}

void gdiPresent(const uint32_t* pixels, int width, int height, bool bottomUp, int refreshes) {
    if (!gdi.window) return;  // GetDC would give the whole screen's DC
    RECT client;
    HDC dc = GetDC(gdi.window);
    if (dc && GetClientRect(gdi.window, &client)) {
        const int windowW = client.right - client.left, windowH = client.bottom - client.top;
        gdi.windowW = windowW;
        gdi.windowH = windowH;
        const GlideRect r = glideLetterbox(windowW, windowH, width, height);
        // The bars only: clearing under the frame as well would flicker.
        PatBlt(dc, 0, 0, windowW, r.y, BLACKNESS);
        PatBlt(dc, 0, r.y + r.h, windowW, windowH - r.y - r.h, BLACKNESS);
        PatBlt(dc, 0, r.y, r.x, r.h, BLACKNESS);
        PatBlt(dc, r.x + r.w, r.y, windowW - r.x - r.w, r.h, BLACKNESS);
        if (r.w > 0 && r.h > 0) {
            gdi.frameInfo.bmiHeader.biWidth = width;
            gdi.frameInfo.bmiHeader.biHeight = bottomUp ? height : -height;
            if (r.w == width && r.h == height) {
                // Same size: a plain 1:1 copy, no halftoning to pay for.
                SetStretchBltMode(dc, COLORONCOLOR);
                StretchDIBits(dc, r.x, r.y, r.w, r.h, 0, 0, width, height, pixels, &gdi.frameInfo, DIB_RGB_COLORS,
                              SRCCOPY);
                GdiFlush();
            } else {
                SetStretchBltMode(dc, gdi.stretchMode);
                SetBrushOrgEx(dc, 0, 0, nullptr);  // required after choosing HALFTONE
                const double start = gdiNow();
                StretchDIBits(dc, r.x, r.y, r.w, r.h, 0, 0, width, height, pixels, &gdi.frameInfo, DIB_RGB_COLORS,
                              SRCCOPY);
                GdiFlush();
                if (gdi.timedFrames >= 0) gdiJudgeStretch(gdiNow() - start);
            }
        }
    }
    if (dc) ReleaseDC(gdi.window, dc);
    if (refreshes <= 0) return;
    if (gdi.composition) DwmFlush();
    gdiWait(glidePaceDelay(gdiNow(), refreshes / 60.0, &gdi.deadline));
}

void gdiSize(int* width, int* height) {
    *width = gdi.windowW;
    *height = gdi.windowH;
}

const GlidePresenter gdiPresenter = {gdiOpen, gdiPresent, gdiClose, gdiSize};

}  // namespace

const GlidePresenter* glidePresenterForWindow(uintptr_t window) {
    if (window == 0 || !IsWindow(reinterpret_cast<HWND>(window))) return nullptr;
    return &gdiPresenter;
}
