// Presenter choice for hosts without a window presenter of their own yet:
// every window draws offscreen.
#include "glide/presenter.h"

const GlidePresenter* glidePresenterForWindow(uintptr_t window) {
    return window == 0 ? nullptr : glidePresenterOffscreen();
}
