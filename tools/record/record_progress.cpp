/*
 * Draws a one-line progress bar over itself on standard error, from figures kept in file-level
 * state. recordProgressBegin sets the total and the start time, updates redraw at most about ten
 * times a second, and recordProgressEnd prints the last line and switches the bar off.
 */
#include "tools/record/record_progress.h"

#include <time.h>

#include <cinttypes>
#include <cstring>

namespace {

bool progressOn = false;
int64_t progressTotal = 0;
double progressStart = 0;
double progressLastDraw = -1;

// Real time, never the virtual clock the saver runs on.
double realSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

}  // namespace

void recordProgressFormat(char* out, size_t size, int64_t done, int64_t total, double seconds) {
    enum { BAR = 30 };
    char bar[BAR + 1];
    // 150 of 400 frames fill 150 * 30 / 400 = 11 cells; a total of zero shows a full bar.
    int filled = total > 0 ? (int)(done * BAR / total) : BAR;
    if (filled > BAR) filled = BAR;
    for (int i = 0; i < BAR; ++i) bar[i] = i < filled ? '#' : '-';
    bar[BAR] = 0;
    double fps = seconds > 0 ? (double)done / seconds : 0;
    char left[32] = "--:--";
    if (fps > 0) {
        // Rounded to the nearest second: 250 frames left at 24 fps is 10.4, shown as 0:10.
        int64_t rest = (int64_t)((double)(total - done) / fps + 0.5);
        if (rest >= 3600)
            snprintf(left, sizeof left, "%" PRId64 ":%02d:%02d", rest / 3600, (int)(rest / 60 % 60), (int)(rest % 60));
        else
            snprintf(left, sizeof left, "%" PRId64 ":%02d", rest / 60, (int)(rest % 60));
    }
    snprintf(out, size, "[%s] %" PRId64 "/%" PRId64 " frames  %.1f fps  %s left", bar, done, total, fps, left);
}

void recordProgressBegin(int64_t totalFrames, bool enabled) {
    progressOn = enabled;
    progressTotal = totalFrames;
    progressStart = realSeconds();
    progressLastDraw = -1;
}

void recordProgressUpdate(int64_t framesDone) {
    if (!progressOn) return;
    double now = realSeconds();
    // The last frame skips the time limit, so the bar can reach its end.
    if (framesDone < progressTotal && progressLastDraw >= 0 && now - progressLastDraw < 0.1) return;
    progressLastDraw = now;
    char line[160];
    recordProgressFormat(line, sizeof line, framesDone, progressTotal, now - progressStart);
    // The escape erases what a longer earlier line left behind.
    fprintf(stderr, "\r%s\033[K", line);
}

void recordProgressInterrupt() {
    if (progressOn) fputs("\r\033[K", stderr);
    progressLastDraw = -1;  // redraw at the next update
}

void recordProgressEnd(int64_t framesDone) {
    if (!progressOn) return;
    char line[160];
    recordProgressFormat(line, sizeof line, framesDone, progressTotal, realSeconds() - progressStart);
    fprintf(stderr, "\r%s\033[K\n", line);
    progressOn = false;
}
