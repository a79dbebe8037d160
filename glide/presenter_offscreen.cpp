// Frames that stay in the device's buffers: for headless windows, the
// recorder and tests. Swaps never wait. The window is as large as set by
// glideSetOffscreenWindowSize, or the size of the mode it is opened with.
#include "glide/offscreen.h"
#include "glide/presenter.h"

namespace {

int askedW = 0, askedH = 0;
int windowW = 0, windowH = 0;

bool offscreenOpen(uintptr_t, int width, int height) {
    windowW = askedW > 0 ? askedW : width;
    windowH = askedH > 0 ? askedH : height;
    return true;
}
void offscreenPresent(const uint32_t*, int, int, bool, int) {}
void offscreenClose() {}
void offscreenWindowSize(int* width, int* height) {
    *width = windowW;
    *height = windowH;
}

const GlidePresenter offscreen = {offscreenOpen, offscreenPresent, offscreenClose, offscreenWindowSize};

}  // namespace

const GlidePresenter* glidePresenterOffscreen() { return &offscreen; }

void glideSetOffscreenWindowSize(int width, int height) {
    askedW = width > 0 && height > 0 ? width : 0;
    askedH = width > 0 && height > 0 ? height : 0;
    // An open offscreen device sees the new size at its next swap.
    windowW = askedW > 0 ? askedW : windowW;
    windowH = askedH > 0 ? askedH : windowH;
}
