// Frames that stay in the device's buffers: for headless windows, the
// recorder and tests. Swaps never wait.
#include "glide/presenter.h"

namespace {

bool offscreenOpen(uintptr_t, int, int) { return true; }
void offscreenPresent(const uint32_t*, int, int, bool, int) {}
void offscreenClose() {}

const GlidePresenter offscreen = {offscreenOpen, offscreenPresent, offscreenClose};

}  // namespace

const GlidePresenter* glidePresenterOffscreen() { return &offscreen; }
