// Frames shown in the saver's SDL window: scaled with bilinear filtering to
// the largest 4:3 rectangle that fits, black bars around it, presented with
// vsync where the display has it and never more often than 60 times a
// second. Everything is made when the device opens; nothing per frame.
#include <SDL.h>

#include "glide/presenter.h"
#include "platform/linux/sdl_window.h"

namespace {

struct SdlPresenterState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool ownRenderer = false;
    SDL_Texture* texture = nullptr;
    double deadline = 0.0;
};

SdlPresenterState sdl;

void sdlClose() {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer && sdl.ownRenderer) SDL_DestroyRenderer(sdl.renderer);
    sdl = SdlPresenterState();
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
    if (!sdl.renderer) {
        sdlClose();
        return false;
    }
    // RGB888 ignores the alpha byte: the frame is shown opaque whatever
    // alpha the saver left in the buffer.
    sdl.texture =
        SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!sdl.texture) {
        sdlClose();
        return false;
    }
    SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeLinear);
    return true;
}

void sdlPresent(const uint32_t* pixels, int width, int height, bool bottomUp, int refreshes) {
    SDL_UpdateTexture(sdl.texture, nullptr, pixels, width * 4);
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(sdl.renderer, &outW, &outH) != 0) SDL_GetWindowSize(sdl.window, &outW, &outH);
    const GlideRect r = glideLetterbox(outW, outH, width, height);
    const SDL_Rect dst = {r.x, r.y, r.w, r.h};
    SDL_RenderCopyEx(sdl.renderer, sdl.texture, nullptr, &dst, 0.0, nullptr,
                     bottomUp ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    SDL_RenderPresent(sdl.renderer);
    if (refreshes > 0) glidePace(refreshes / 60.0, &sdl.deadline);
}

const GlidePresenter sdlPresenter = {sdlOpen, sdlPresent, sdlClose};

}  // namespace

// A handle without an SDL window behind it is a headless window.
const GlidePresenter* glidePresenterForWindow(uintptr_t window) {
    if (window == 0) return nullptr;
    return platformSdlWindow(reinterpret_cast<HWND>(window)) ? &sdlPresenter : glidePresenterOffscreen();
}
