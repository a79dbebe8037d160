// Per-monitor DPI under Wine, which cannot give one monitor another scale:
// WM_DPICHANGED is sent by hand.
//   veltrane-dpi-check dialog   the configuration dialog, in this process:
//                               twice the scale doubles its font, controls
//                               and size, at the place Windows suggests; back
//                               again restores the template's layout
//   veltrane-dpi-check saver    a running saver's window, moved off its
//                               monitor, covers it again after the message
// Prints what it measured and "N failures"; exit code 0 when none.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/config_dialog.h"

namespace {

int failures = 0;

// A failed check is only counted, so the checks after it still run and one run reports them all;
// main turns the count into the exit code.
void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++failures;
}

bool within(long a, long b, long slack) { return std::labs(a - b) <= slack; }
// Integer test that scaled is 1.75 to 2.25 times base, both ends included: a base of 80 accepts
// 140 to 180. A base of 0 accepts only 0.
bool doubled(long scaled, long base) { return scaled * 100 >= base * 175 && scaled * 100 <= base * 225; }

struct Layout {
    RECT ok;      // the OK button in client coordinates
    RECT client;  // the dialog's client area
    RECT window;
    long font;    // the OK button's font height in pixels
};

Layout measure(HWND dialog) {
    Layout l{};
    HWND button = GetDlgItem(dialog, 1015);  // OK
    GetWindowRect(button, &l.ok);
    // GetWindowRect gives screen coordinates. Mapping the rectangle's two corners into the
    // dialog's client area keeps the button's position comparable after the dialog itself has
    // moved.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&l.ok), 2);
    GetClientRect(dialog, &l.client);
    GetWindowRect(dialog, &l.window);
    LOGFONTA font{};
    HFONT handle = reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0));
    // lfHeight is negative when a font was asked for by character height, so -11 counts as 11.
    // Without a font handle the height stays 0 from the initializer.
    if (handle != nullptr && GetObjectA(handle, sizeof font, &font) == sizeof font) l.font = std::labs(font.lfHeight);
    std::printf("  OK button %ld,%ld %ldx%ld, client %ldx%ld, window at %ld,%ld, font %ld px\n", l.ok.left, l.ok.top,
                l.ok.right - l.ok.left, l.ok.bottom - l.ok.top, l.client.right, l.client.bottom, l.window.left,
                l.window.top, l.font);
    return l;
}

// Empties the queue and returns without waiting, so painting and messages posted by a handler are
// dealt with before the next measurement.
void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int checkDialog() {
    HDC screen = GetDC(nullptr);
    // The reference for both messages, read from the screen rather than assumed: at 96 the dialog
    // is sent 192 and then 96 again.
    const int base = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    std::printf("system DPI %d\n", base);
    // A modeless dialog returns control at once, so this function can send messages and measure
    // between them; a modal one would run its own loop until closed.
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONFIG), nullptr,
                                     configDialogProc, 0);
    if (dialog == nullptr) {
        check(false, "the dialog opens");
        return 1;
    }
    ShowWindow(dialog, SW_SHOW);
    pump();
    const Layout before = measure(dialog);

    const int twice = base * 2;
    // The offset of 10 and 20 pixels makes the position check meaningful, as a dialog that ignored
    // the suggestion would stay where it was. A 300 x 200 window at 100,100 gets 110,120 to
    // 710,520.
    RECT suggested{before.window.left + 10, before.window.top + 20, 0, 0};
    suggested.right = suggested.left + 2 * (before.window.right - before.window.left);
    suggested.bottom = suggested.top + 2 * (before.window.bottom - before.window.top);
    std::printf("WM_DPICHANGED to %d\n", twice);
    // The window belongs to this thread, so its procedure runs before SendMessageA returns and the
    // pointer to the local rectangle stays valid throughout.
    SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(twice, twice), reinterpret_cast<LPARAM>(&suggested));
    pump();
    const Layout scaled = measure(dialog);
    // Fonts do not scale exactly (a 21-pixel font is not twice an 11-pixel
    // one in width), so the template's units grow by about two.
    check(within(scaled.font, 2 * before.font, 1), "the font is twice as high");
    check(doubled(scaled.ok.left, before.ok.left) && doubled(scaled.ok.top, before.ok.top) &&
              doubled(scaled.ok.right - scaled.ok.left, before.ok.right - before.ok.left) &&
              doubled(scaled.ok.bottom - scaled.ok.top, before.ok.bottom - before.ok.top),
          "the OK button is about twice as far in and twice as large");
    check(doubled(scaled.client.right, before.client.right) && doubled(scaled.client.bottom, before.client.bottom),
          "the client area is about twice as large");
    // Needed besides the ratio checks, whose tolerance would let a button grown 2.25 times pass in
    // a client area grown only 1.75 times.
    check(scaled.ok.right <= scaled.client.right && scaled.ok.bottom <= scaled.client.bottom,
          "the OK button stays inside the client area");
    check(scaled.window.left == suggested.left && scaled.window.top == suggested.top,
          "the dialog is at the place Windows suggested");

    std::printf("WM_DPICHANGED back to %d\n", base);
    // The rectangle measured at the start, not half of the scaled one, so rounding on the way up
    // is not carried into the way back.
    RECT back{before.window.left, before.window.top, before.window.right, before.window.bottom};
    SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(base, base), reinterpret_cast<LPARAM>(&back));
    pump();
    const Layout again = measure(dialog);
    check(within(again.font, before.font, 1), "the font is as it was");
    check(within(again.ok.left, before.ok.left, 1) && within(again.ok.top, before.ok.top, 1) &&
              within(again.ok.right, before.ok.right, 1) && within(again.ok.bottom, before.ok.bottom, 1),
          "the OK button is where the template put it");
    check(within(again.client.right, before.client.right, 2) && within(again.client.bottom, before.client.bottom, 2),
          "the client area is as it was");
    DestroyWindow(dialog);
    // Failed checks do not change this result; 1 is returned only when there is no window to test.
    return 0;
}

int checkSaver() {
    HWND saver = nullptr;
    // Up to 200 tries, 100 ms apart, give a saver started separately about 20 seconds to show its
    // window.
    for (int i = 0; i < 200 && saver == nullptr; ++i) {
        saver = FindWindowA("Veltrane", "Veltrane");
        if (saver == nullptr) Sleep(100);
    }
    if (saver == nullptr) {
        check(false, "a saver window is running");
        return 1;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // Read before the window is moved, so this is the monitor it occupied at first and has to
    // cover again.
    GetMonitorInfoA(MonitorFromWindow(saver, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& m = monitor.rcMonitor;
    SetWindowPos(saver, nullptr, 40, 30, 320, 240, SWP_NOZORDER | SWP_NOACTIVATE);
    Sleep(300);
    RECT moved{};
    GetWindowRect(saver, &moved);
    std::printf("monitor %ld,%ld %ldx%ld; window moved to %ld,%ld %ldx%ld\n", m.left, m.top, m.right - m.left,
                m.bottom - m.top, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top);
    // Confirms that the move took effect; if the window had never left its full size, the final
    // comparison would prove nothing.
    check(moved.right - moved.left == 320, "the window could be moved off its monitor");
    // The suggested rectangle is the sender's memory: the saver must not need it.
    DWORD_PTR result = 0;
    // The saver is another process, so a plain SendMessageA could block for good if it hung. Here
    // a return of 0 means failure or no answer within 5 seconds.
    const bool sent = SendMessageTimeoutA(saver, WM_DPICHANGED, MAKEWPARAM(192, 192), 0, SMTO_ABORTIFHUNG, 5000,
                                          &result) != 0;
    Sleep(300);
    RECT after{};
    GetWindowRect(saver, &after);
    std::printf("after WM_DPICHANGED: %ld,%ld %ldx%ld\n", after.left, after.top, after.right - after.left,
                after.bottom - after.top);
    check(sent, "the saver took the message");
    // All four edges must match exactly, with no tolerance as in the dialog checks.
    check(EqualRect(&after, &m) != 0, "the window covers its monitor again");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    InitCommonControls();
    const char* mode = argc > 1 ? argv[1] : "";
    int result = 1;
    if (std::strcmp(mode, "dialog") == 0) {
        result = checkDialog();
    } else if (std::strcmp(mode, "saver") == 0) {
        result = checkSaver();
    } else {
        std::printf("usage: veltrane-dpi-check dialog|saver\n");
        return 2;
    }
    std::printf("%d failures\n", failures);
    // Both are needed: result tells whether the test could run, failures whether its checks
    // passed.
    return result == 0 && failures == 0 ? 0 : 1;
}
