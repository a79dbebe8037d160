// The preview in the Screen Saver Settings page: the saver drawn into a
// child of the page's preview window, at most 30 frames a second, taking no
// input. The page ends it by destroying its window (our child goes with it)
// or by closing the child.
//
// VELTRANE_PREVIEW_FRAME=<file> writes one frame, as the device read it
// back, to that file (binary PPM, with the time its frames took) once the
// preview has run a while: tests
// look at what is drawn there, where a screenshot of another process's
// child window may show nothing.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/saver.h"
#include "gfx/gfx.h"
#include "glide/offscreen.h"
#include "glide/glide.h"
#include "settings/settings.h"

namespace {

constexpr double previewPeriod = 1.0 / 30.0;
constexpr int previewFrameToWrite = 45;

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        saverStop();
        PostQuitMessage(0);
        return 0;
    case WM_SETCURSOR:
        return DefWindowProcA(window, message, wParam, lParam);
    default:
        // Keys and clicks belong to the settings page, not to us.
        if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST))
            return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The header's comment gives the time the frames took: tests check the
// preview's rate from it.
void previewWriteFrame(const char* path, int intervals, double seconds) {
    // The device draws at the preview's own size (149 x 112 in a 152 x 112
    // child), not the video mode's.
    int width = 0, height = 0;
    glideRenderSize(&width, &height);
    if (width <= 0 || height <= 0) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    if (!grLfbReadRegion(GR_BUFFER_FRONTBUFFER, 0, 0, width, height, width * 4, pixels.data())) {
        OutputDebugStringA("preview: the frame could not be read back\n");
        return;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        OutputDebugStringA("preview: cannot write the frame file\n");
        return;
    }
    std::fprintf(file, "P6\n# %d frame intervals in %.3f s\n%d %d\n255\n", intervals, seconds, width, height);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int y = height - 1; y >= 0; --y) {  // the device's rows start at the bottom
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            row[x * 3] = static_cast<unsigned char>(p >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(p);
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
}

double previewNow(double frequency) {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / frequency;
}

}  // namespace

int saverPreview(HINSTANCE instance, HWND parent) {
    if (parent == nullptr || !IsWindow(parent)) return 1;
    settingsLoad();

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = previewWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "VeltranePreview";
    RegisterClassExA(&windowClass);

    RECT client{};
    GetClientRect(parent, &client);
    saverWindow = CreateWindowExA(0, "VeltranePreview", "Veltrane", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  client.right - client.left, client.bottom - client.top, parent, nullptr, instance,
                                  nullptr);
    if (saverWindow == nullptr) return 1;
    saverStart();

    LARGE_INTEGER frequency{};
    const double ticks =
        QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 ? static_cast<double>(frequency.QuadPart) : 1.0;
    const char* framePath = std::getenv("VELTRANE_PREVIEW_FRAME");
    int frames = 0;
    double next = previewNow(ticks), firstFrame = 0.0;
    MSG message;
    for (;;) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // A page that ends without destroying its windows first.
        if (!IsWindow(parent)) {
            saverStop();
            return 0;
        }
        const double now = previewNow(ticks);
        if (now < next) {
            const DWORD wait = static_cast<DWORD>((next - now) * 1000.0 + 0.999);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
            continue;
        }
        next = (now - next > previewPeriod ? now : next) + previewPeriod;  // a late frame earns no early start
        saverFrame();
        if (++frames == 1) firstFrame = now;
        if (frames == previewFrameToWrite && framePath != nullptr && framePath[0] != '\0')
            previewWriteFrame(framePath, frames - 1, now - firstFrame);
    }
}
