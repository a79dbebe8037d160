// Window-system-free parts of presenting: where the frame goes, and when
// the next one may come.
#include <chrono>
#include <cmath>
#include <thread>

#include "glide/presenter.h"

// Fits a frame to a window by the smaller axis scale, and spaces frames by a caller-kept deadline
// that glidePaceDelay advances and glidePace sleeps towards.
GlideRect glideLetterbox(int windowW, int windowH, int frameW, int frameH) {
    if (windowW <= 0 || windowH <= 0 || frameW <= 0 || frameH <= 0) return GlideRect{0, 0, 0, 0};
    const double scaleX = double(windowW) / frameW, scaleY = double(windowH) / frameH;
    // A 640 x 480 frame in a 1920 x 1080 window gives 3 and 2.25; taking 2.25 makes it 1440 x 1080
    // at x = 240.
    const double scale = scaleX < scaleY ? scaleX : scaleY;
    int w = int(std::lround(frameW * scale)), h = int(std::lround(frameH * scale));
    if (w > windowW) w = windowW;
    if (h > windowH) h = windowH;
    return GlideRect{(windowW - w) / 2, (windowH - h) / 2, w, h};
}

double glidePaceDelay(double now, double period, double* deadline) {
    if (now >= *deadline) {
        *deadline = now + period;
        return 0.0;
    }
    // The next deadline counts from this one, not from the wake-up, so small oversleeps do not add
    // up.
    const double wait = *deadline - now;
    *deadline += period;
    return wait;
}

void glidePace(double period, double* deadline) {
    using Clock = std::chrono::steady_clock;
    const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    const double wait = glidePaceDelay(now, period, deadline);
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}
