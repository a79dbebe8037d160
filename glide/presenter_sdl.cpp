// Frames shown in the saver's SDL window: a frame of the letterbox
// rectangle's size (the device drawing at native resolution) is copied 1:1
// into it; a smaller one (the mode's own size) is scaled up with bilinear
// filtering. Black bars around it; presented with vsync where the display
// has it and never more often than 60 times a second. The texture is made
// at open and again only when the frame size changes; nothing per frame.
#include <SDL.h>

#include "glide/presenter.h"
#include "platform/linux/sdl_window.h"

namespace {

struct SdlPresenterState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool ownRenderer = false;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    int windowW = 0, windowH = 0;
    double deadline = 0.0;
};

SdlPresenterState sdl;

void sdlClose() {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer && sdl.ownRenderer) SDL_DestroyRenderer(sdl.renderer);
    sdl = SdlPresenterState();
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
    return true;
}

bool sdlOpen(uintptr_t window, int width, int height) {
    sdlClose();
    sdl.window = platformSdlWindow(reinterpret_cast<HWND>(window));
    if (!sdl.window) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The host may already draw into the window with a renderer of its own.
    sdl.renderer = SDL_GetRenderer(sdl.window);
    if (!sdl.renderer) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
        sdl.ownRenderer = sdl.renderer != nullptr;
    }
    if (!sdl.renderer || !sdlMakeTexture(width, height)) {
        sdlClose();
        return false;
    }
    sdlWindowPixelSize(sdl.window, &sdl.windowW, &sdl.windowH);
    return true;
}

void sdlPresent(const uint32_t* pixels, int width, int height, bool bottomUp, int refreshes) {
    if (!sdl.renderer) return;
    if ((width != sdl.textureW || height != sdl.textureH) && !sdlMakeTexture(width, height)) return;
    sdlWindowPixelSize(sdl.window, &sdl.windowW, &sdl.windowH);
    const GlideRect r = glideLetterbox(sdl.windowW, sdl.windowH, width, height);
    const SDL_Rect dst = {r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    void* texels = nullptr;
    int pitch = 0;
    if (r.w == width && r.h == height && SDL_LockTexture(sdl.texture, nullptr, &texels, &pitch) == 0) {
        // 1:1: the rows go in top first, so the copy needs no flip or filter.
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = pixels + size_t(bottomUp ? height - 1 - y : y) * size_t(width);
            SDL_memcpy(static_cast<uint8_t*>(texels) + size_t(y) * size_t(pitch), row, size_t(width) * 4);
        }
        SDL_UnlockTexture(sdl.texture);
        SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeNearest);
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
    } else {
        SDL_UpdateTexture(sdl.texture, nullptr, pixels, width * 4);
        SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeLinear);
        SDL_RenderCopyEx(sdl.renderer, sdl.texture, nullptr, &dst, 0.0, nullptr,
                         bottomUp ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    }
    SDL_RenderPresent(sdl.renderer);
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
    return platformSdlWindow(reinterpret_cast<HWND>(window)) ? &sdlPresenter : glidePresenterOffscreen();
}
