// Frames shown in the saver's SDL window, black bars around them, never more
// often than 60 times a second. A frame of the letterbox rectangle's size
// (the device drawing at native resolution) is copied 1:1 into the window's
// own surface; any other (the mode's size, scaled up) goes through a
// renderer with bilinear filtering and vsync where the display has it. The
// renderer and its texture are made when first needed and again only when
// the frame size changes; nothing per frame.
#include <SDL.h>

#include "glide/presenter.h"
#include "glide/presenter_sdl.h"
#include "platform/linux/sdl_window.h"
#include "platform/win32.h"

namespace {

SDL_Window* hostSdlWindow(uintptr_t handle) { return platformSdlWindow(reinterpret_cast<HWND>(handle)); }

const GlideSdlWindows hostWindows = {hostSdlWindow, sdlWindowPixelSize};
const GlideSdlWindows* windows = &hostWindows;

struct SdlPresenterState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool ownRenderer = false;
    bool hostRenderer = false;  // the host draws into the window with a renderer of its own
    bool reportedFailure = false;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    int windowW = 0, windowH = 0;
    double deadline = 0.0;
};

SdlPresenterState sdl;

void sdlDropRenderer() {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer && sdl.ownRenderer) SDL_DestroyRenderer(sdl.renderer);
    sdl.texture = nullptr;
    sdl.textureW = sdl.textureH = 0;
    if (sdl.ownRenderer) sdl.renderer = nullptr;
    sdl.ownRenderer = false;
}

void sdlClose() {
    sdlDropRenderer();
    sdl = SdlPresenterState();
}

void sdlReportOnce(const char* text) {
    if (sdl.reportedFailure) return;
    sdl.reportedFailure = true;
    OutputDebugStringA(text);
}

bool sdlOpen(uintptr_t window, int width, int height) {
    sdlClose();
    sdl.window = windows->window(window);
    if (!sdl.window || width <= 0 || height <= 0) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The window surface goes to the display directly (X shared memory);
    // through a texture it would cost a second copy, and on a display
    // without a GPU a software-rendered quad the size of the screen.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl.renderer = SDL_GetRenderer(sdl.window);
    sdl.hostRenderer = sdl.renderer != nullptr;
    windows->pixelSize(sdl.window, &sdl.windowW, &sdl.windowH);
    return true;
}

// 1:1 into the window surface; false when the surface cannot take it.
bool sdlPresentDirect(const uint32_t* pixels, int width, int height, bool bottomUp, const GlideRect& r) {
    if (sdl.hostRenderer || r.w != width || r.h != height) return false;
    if (sdl.renderer) sdlDropRenderer();  // the two would draw over each other
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    if (!surface || (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
                     surface->format->format != SDL_PIXELFORMAT_ARGB8888))
        return false;
    if (r.x + r.w > surface->w || r.y + r.h > surface->h) return false;
    const SDL_Rect bars[4] = {{0, 0, surface->w, r.y},
                              {0, r.y + r.h, surface->w, surface->h - r.y - r.h},
                              {0, r.y, r.x, r.h},
                              {r.x + r.w, r.y, surface->w - r.x - r.w, r.h}};
    SDL_FillRects(surface, bars, 4, 0);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    uint8_t* target = static_cast<uint8_t*>(surface->pixels) + size_t(r.y) * size_t(surface->pitch) + size_t(r.x) * 4;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + size_t(bottomUp ? height - 1 - y : y) * size_t(width);
        SDL_memcpy(target + size_t(y) * size_t(surface->pitch), row, size_t(width) * 4);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // Alpha is whatever the saver left; the display ignores it.
    return SDL_UpdateWindowSurface(sdl.window) == 0;
}

bool sdlMakeTexture(int width, int height) {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    // RGB888 ignores the alpha byte: the frame is shown opaque whatever
    // alpha the saver left in the buffer.
    sdl.texture =
        SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    sdl.textureW = sdl.texture ? width : 0;
    sdl.textureH = sdl.texture ? height : 0;
    if (!sdl.texture) return false;
    SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeLinear);
    return true;
}

void sdlPresentScaled(const uint32_t* pixels, int width, int height, bool bottomUp, const GlideRect& r) {
    if (!sdl.renderer) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
        sdl.ownRenderer = sdl.renderer != nullptr;
    }
    if (!sdl.renderer ||
        ((width != sdl.textureW || height != sdl.textureH) && !sdlMakeTexture(width, height))) {
        sdlReportOnce("glide: the window cannot show frames; they are dropped\n");
        return;
    }
    SDL_UpdateTexture(sdl.texture, nullptr, pixels, width * 4);
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    const SDL_Rect dst = {r.x, r.y, r.w, r.h};
    SDL_RenderCopyEx(sdl.renderer, sdl.texture, nullptr, &dst, 0.0, nullptr,
                     bottomUp ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    SDL_RenderPresent(sdl.renderer);
}

void sdlPresent(const uint32_t* pixels, int width, int height, bool bottomUp, int refreshes) {
    if (!sdl.window) return;
    windows->pixelSize(sdl.window, &sdl.windowW, &sdl.windowH);
    const GlideRect r = glideLetterbox(sdl.windowW, sdl.windowH, width, height);
    if (!sdlPresentDirect(pixels, width, height, bottomUp, r)) sdlPresentScaled(pixels, width, height, bottomUp, r);
    if (refreshes > 0) glidePace(refreshes / 60.0, &sdl.deadline);
}

void sdlSize(int* width, int* height) {
    *width = sdl.windowW;
    *height = sdl.windowH;
}

const GlidePresenter sdlPresenter = {sdlOpen, sdlPresent, sdlClose, sdlSize};

}  // namespace

// A handle without an SDL window behind it is a headless window.
const GlidePresenter* glidePresenterForWindow(uintptr_t window) {
    if (window == 0) return nullptr;
    return windows->window(window) ? &sdlPresenter : glidePresenterOffscreen();
}

void glideSetSdlWindows(const GlideSdlWindows* given) { windows = given ? given : &hostWindows; }
