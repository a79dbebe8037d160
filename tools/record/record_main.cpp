// veltrane-record: runs the saver exactly as `veltrane /s` does, but headless
// and on a virtual clock, and writes the frames it draws.
#ifndef _WIN32
#include <SDL.h>
#endif
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/saver.h"
#include "assets/data_file.h"
#include "glide/glide.h"
#include "glide/offscreen.h"
#include "glide/presenter.h"
#include "platform/host_clock.h"
#ifdef _WIN32
#include "tools/record/record_windows.h"
#else
#include "platform/linux/registry.h"
#include "platform/linux/sdl_window.h"
#endif
#include "platform/win32.h"
#include "scenes/scene.h"
#include "settings/settings.h"
#include "settings/settings_override.h"
#include "tools/record/record_clock.h"
#include "tools/record/record_hash.h"
#include "tools/record/record_options.h"
#include "tools/record/record_progress.h"
#include "tools/record/record_video.h"
#include "tools/record/record_writer.h"

namespace {

RecordOptions options;
int64_t framesTotal = 0;     // start + frames
int64_t framesRendered = 0;  // swaps seen, counting from 1
int64_t filesWritten = 0;
int32_t lastSceneId = -1;
bool finished = false;
bool writeFailed = false;
char failure[8192];

FILE* logStream = stdout;  // standard error when the video goes to standard output
bool numberInFolder = false;  // a pattern such as run%02d/frame.png
int frameWidth = 0, frameHeight = 0;
uint32_t* framePixels = nullptr;  // made at the first swap, once the video mode is known
// A screen larger than the device's frame: the frame goes into its letterbox
// rectangle, scaled up when it is not that size (NativeResolution 0).
uint32_t* renderPixels = nullptr;
int renderWidth = 0, renderHeight = 0;
#ifdef _WIN32
struct SDL_Surface;  // no SDL in the Windows build: no scaled frames there
#endif
SDL_Surface* renderSurface = nullptr;
SDL_Surface* frameSurface = nullptr;

volatile sig_atomic_t interrupted = 0;

// Ctrl-C and kill end the run at the next frame, so that no file is left
// half written; a second one ends it at once.
void onInterrupt(int) {
    if (interrupted) _exit(130);
    interrupted = 1;
}

// A saver that stops drawing (a device that never opened, say) would keep
// the recorder waiting for ever; no frame for this long ends the run.
enum { WATCHDOG_SECONDS = 120 };

unsigned watchdogSeconds = WATCHDOG_SECONDS;
volatile sig_atomic_t anyFrameDrawn = 0;
// Set while a frame is being written out, so that the watchdog can tell a
// reader that stopped taking frames from a frame that takes long to draw.
volatile sig_atomic_t writingFrame = 0;

#ifdef _WIN32
// No alarm signal here; the run relies on its caller's time limit.
unsigned alarm(unsigned) { return 0; }
#else
void say(const char* text) {
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

void onWatchdog(int) {
    const char* why = !anyFrameDrawn ? " seconds; the graphics device did not start\n"
                      : writingFrame ? " seconds; the output is not being read\n"
                                     : " seconds to draw\n";
    char seconds[16];
    int n = (int)sizeof seconds;
    seconds[--n] = 0;
    unsigned left = watchdogSeconds;
    do seconds[--n] = (char)('0' + left % 10);
    while ((left /= 10) != 0 && n > 0);
    say(!anyFrameDrawn ? "veltrane-record: no frame drawn for "
        : writingFrame ? "veltrane-record: no frame written for "
                       : "veltrane-record: a frame took over ");
    say(seconds + n);
    say(why);
    // A video being written is not complete: what was at its path stays.
    if (const char* part = recordVideoPartPath()) unlink(part);
    _exit(2);
}
#endif

void complain(const char* text) { fprintf(stderr, "veltrane-record: %s\n", text); }

int32_t currentSceneId() {
    for (int32_t id = 1; id <= 4; ++id)
        if (currentScene != nullptr && currentScene == directorScenes[id]) return id;
    return 0;
}

bool isVideoFile() { return options.outKind == RECORD_OUT_MP4 || options.outKind == RECORD_OUT_GIF; }

// Frames are read from the device when they are written or hashed.
bool anyOutput() { return options.outKind != RECORD_OUT_NONE || options.hash; }

// The device's frame scaled into the letterbox rectangle with SDL's own
// bilinear stretch, as the saver's window shows it.
bool prepareScaling() {
#ifdef _WIN32
    snprintf(failure, sizeof failure, "--native 0 with --size is not supported in this build");
    return false;
#else
    renderPixels = (uint32_t*)calloc((size_t)renderWidth * (size_t)renderHeight, sizeof(uint32_t));
    if (renderPixels) {
        renderSurface = SDL_CreateRGBSurfaceWithFormatFrom(renderPixels, renderWidth, renderHeight, 32,
                                                           renderWidth * 4, SDL_PIXELFORMAT_ARGB8888);
        frameSurface = SDL_CreateRGBSurfaceWithFormatFrom(framePixels, frameWidth, frameHeight, 32, frameWidth * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
    }
    if (!renderSurface || !frameSurface) {
        snprintf(failure, sizeof failure, "out of memory for scaling %d x %d frames", renderWidth, renderHeight);
        return false;
    }
    return true;
#endif
}

bool prepareFrames() {
    frameWidth = saverSettings.VideoMode == 1 ? 800 : 640;
    frameHeight = saverSettings.VideoMode == 1 ? 600 : 480;
    if (options.width > 0) {
        frameWidth = options.width;
        frameHeight = options.height;
    }
    glideRenderSize(&renderWidth, &renderHeight);
    framePixels = (uint32_t*)calloc((size_t)frameWidth * (size_t)frameHeight, sizeof(uint32_t));
    if (!framePixels) {
        snprintf(failure, sizeof failure, "out of memory for %d x %d frames", frameWidth, frameHeight);
        return false;
    }
    const GlideRect r = glideLetterbox(frameWidth, frameHeight, renderWidth, renderHeight);
    if ((r.w != renderWidth || r.h != renderHeight) && !prepareScaling()) return false;
    if (!recordWriterInit(frameWidth, frameHeight, failure, sizeof failure)) return false;
    if (options.hash && !recordHashInit(frameWidth, failure, sizeof failure)) return false;
    if (options.outKind == RECORD_OUT_Y4M || isVideoFile()) {
        // A stream of every k-th frame plays at 1/k of the rate, so it keeps real time.
        int64_t num = options.fpsNum, den = options.fpsDen * options.every;
        int64_t a = num, b = den;
        while (b != 0) {
            int64_t rest = a % b;
            a = b;
            b = rest;
        }
        if (isVideoFile()) return recordVideoBegin(frameWidth, frameHeight, num / a, den / a, failure, sizeof failure);
        return recordY4mBegin(num / a, den / a, failure, sizeof failure);
    }
    return true;
}

// The device's frame into framePixels (rows from the bottom), at its place
// on the screen; the bars stay black.
bool readFrame() {
    const GlideRect r = glideLetterbox(frameWidth, frameHeight, renderWidth, renderHeight);
    const int bottom = frameHeight - r.y - r.h;
    if (!renderSurface) {
        uint32_t* at = framePixels + (size_t)bottom * (size_t)frameWidth + (size_t)r.x;
        return grLfbReadRegion(GR_BUFFER_FRONTBUFFER, 0, 0, (FxU32)renderWidth, (FxU32)renderHeight,
                               (FxU32)frameWidth * 4, at) == FXTRUE;
    }
    if (!grLfbReadRegion(GR_BUFFER_FRONTBUFFER, 0, 0, (FxU32)renderWidth, (FxU32)renderHeight,
                         (FxU32)renderWidth * 4, renderPixels))
        return false;
#ifdef _WIN32
    return false;
#else
    SDL_Rect dst = {r.x, bottom, r.w, r.h};
    return SDL_SoftStretchLinear(renderSurface, nullptr, frameSurface, &dst) == 0;
#endif
}

bool writeFrame() {
    if (!readFrame()) {
        snprintf(failure, sizeof failure, "cannot read frame %" PRId64 " from the graphics device", framesRendered);
        return false;
    }
    if (options.hash) {
        char rgb[65], alpha[65];
        if (!recordHashFrame(framePixels, frameWidth, frameHeight, rgb, alpha)) {
            snprintf(failure, sizeof failure, "cannot hash frame %" PRId64, framesRendered);
            return false;
        }
        recordProgressInterrupt();
        if (printf("frame %" PRId64 " %dx%d rgb %s alpha %s\n", framesRendered, frameWidth, frameHeight, rgb, alpha) < 0 ||
            fflush(stdout) != 0) {
            snprintf(failure, sizeof failure, "cannot write the hashes to standard output");
            return false;
        }
    }
    ++filesWritten;
    switch (options.outKind) {
    case RECORD_OUT_Y4M:
        return recordY4mWriteFrame(framePixels, failure, sizeof failure);
    case RECORD_OUT_MP4:
    case RECORD_OUT_GIF:
        return recordVideoWriteFrame(framePixels, failure, sizeof failure);
    case RECORD_OUT_PNG_SINGLE:
        return recordWritePng(options.out, framePixels, failure, sizeof failure);
    case RECORD_OUT_PNG_SERIES: {
        char path[4200];
        if (!recordFormatPath(options.out, filesWritten, path, sizeof path)) {
            snprintf(failure, sizeof failure, "output path too long for frame %" PRId64, filesWritten);
            return false;
        }
        if (numberInFolder && !recordMakeParents(path, failure, sizeof failure)) return false;
        return recordWritePng(path, framePixels, failure, sizeof failure);
    }
    case RECORD_OUT_NONE:
        break;
    }
    return true;
}

// Runs inside grBufferSwap, once per finished frame.
// Whether frame k (counted from 1) is one of those written.
bool frameWritten(int64_t k) {
    return anyOutput() && k > options.start && (k - options.start - 1) % options.every == 0;
}

void onSwap(void*) {
    if (finished) return;
    alarm(watchdogSeconds);
    anyFrameDrawn = 1;
    if (interrupted) {
        finished = true;
        PostMessageA(saverWindow, WM_KEYDOWN, 27, 0);
        return;
    }
    ++framesRendered;

    int32_t scene = currentSceneId();
    if (options.log && scene != lastSceneId && scene != 0) {
        recordProgressInterrupt();
        fprintf(logStream, "frame %" PRId64 ": scene %d\n", framesRendered, scene);
        fflush(logStream);
    }
    lastSceneId = scene;

    bool ok = true;
    writingFrame = anyOutput();
    if (framesRendered == 1 && anyOutput()) ok = prepareFrames();
    if (ok && frameWritten(framesRendered)) ok = writeFrame();
    writingFrame = 0;
    // Frames that are not written are computed but not drawn.
    glideSetDrawing(!anyOutput() || frameWritten(framesRendered + 1));

    recordClockAdvance();
    recordProgressUpdate(framesRendered);

    if (!ok || framesRendered >= framesTotal) {
        writeFailed = !ok;
        finished = true;
        // Leave through the saver's own Escape path.
        PostMessageA(saverWindow, WM_KEYDOWN, 27, 0);
    }
}

// Values for this run only: the registry is volatile, so nothing reaches the file.
void overrideSettings() {
    SettingsOverride values;
    settingsOverrideClear(&values);
    values.videoMode = options.videoMode;
    values.delay = options.delay;
    values.waveLength = options.waveLength;
    values.waveFrequency = options.waveFrequency;
    values.poolSize = options.poolSize;
    values.nativeResolution = options.native;
    if (!settingsOverrideApply(values)) complain("cannot apply the settings given on the command line");
}

bool openOutput() {
    if (options.outKind == RECORD_OUT_NONE) return true;
    char first[4200];
    const char* path = options.out;
    if (options.outKind == RECORD_OUT_PNG_SERIES) {
        if (!recordFormatPath(options.out, 1, first, sizeof first)) {
            complain("--out path is too long");
            return false;
        }
        path = first;
        char second[4200];
        if (recordFormatPath(options.out, 2, second, sizeof second)) {
            const char* a = strrchr(first, '/');
            const char* b = strrchr(second, '/');
            size_t folderA = a ? (size_t)(a - first) : 0, folderB = b ? (size_t)(b - second) : 0;
            numberInFolder = folderA != folderB || strncmp(first, second, folderA) != 0;
        }
    }
    if (options.outKind == RECORD_OUT_Y4M && strcmp(options.out, "-") == 0) {
        if (isatty(1)) {
            complain("--out - writes video to standard output, which is a terminal; pipe it into a program "
                     "such as ffmpeg -i - out.mkv");
            return false;
        }
        logStream = stderr;
        if (!recordY4mOpen("-", failure, sizeof failure)) {
            complain(failure);
            return false;
        }
        return true;
    }
    if (isVideoFile() && !recordVideoAvailable()) {
        recordVideoOpen(options.out, RECORD_VIDEO_MP4, failure, sizeof failure);  // gives the reason
        complain(failure);
        return false;
    }
    if (!recordMakeParents(path, failure, sizeof failure)) {
        complain(failure);
        return false;
    }
    // Streams are opened here and only here, so that a bad path fails before
    // any rendering and a FIFO sees one writer.
    bool opened = true;
    if (options.outKind == RECORD_OUT_Y4M) opened = recordY4mOpen(options.out, failure, sizeof failure);
    if (isVideoFile())
        opened = recordVideoOpen(options.out, options.outKind == RECORD_OUT_GIF ? RECORD_VIDEO_GIF : RECORD_VIDEO_MP4,
                                 failure, sizeof failure);
    if (!opened) complain(failure);
    return opened;
}

}  // namespace

int main(int argc, char** argv) {
    char error[600];
    if (!recordParseOptions(argc, argv, &options, error, sizeof error)) {
        fprintf(stderr, "veltrane-record: %s (see --help)\n", error);
        return 2;
    }
    if (options.help) {
        fputs(recordUsage(), stdout);
        return 0;
    }
    if (options.version) {
        printf("veltrane-record %s\n", VELTRANE_VERSION);
        return 0;
    }
    if (!openOutput()) return 2;
    if (options.hash) logStream = stderr;  // the hashes keep standard output to themselves
    framesTotal = options.start + options.frames;

    recordClockInit(options.fpsNum, options.fpsDen, options.seed,
                    recordLocalTimeToday(options.hour, options.minute, options.second));
    HostClockHooks hooks = recordClockHooks();
#ifdef _WIN32
    if (!recordWindowsBegin(hooks, failure, sizeof failure)) {
        complain(failure);
        return 2;
    }
    const int showCommand = SW_HIDE;  // a real window, never shown
#else
    platformSetHeadless(true);
    registrySetVolatile(true);
    const int showCommand = SW_SHOWDEFAULT;
#endif
    overrideSettings();
    hostClockSetHooks(&hooks);
    glideSetSwapHook(onSwap, nullptr);
    glideSetOffscreenWindowSize(options.width, options.height);
    glideSetThreadCount(options.threads);
    glideSetDrawing(!anyOutput() || frameWritten(1));
    recordProgressBegin(framesTotal, isatty(2) != 0);
    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
#ifndef _WIN32
    signal(SIGALRM, onWatchdog);
    // A reader that goes away is a failed write with a message, not a silent end.
    signal(SIGPIPE, SIG_IGN);
#endif
    // VELTRANE_RECORD_WATCHDOG shortens the wait, for tests of the stall.
    if (const char* given = getenv("VELTRANE_RECORD_WATCHDOG")) {
        const long seconds = strtol(given, nullptr, 10);
        if (seconds > 0 && seconds <= WATCHDOG_SECONDS) watchdogSeconds = (unsigned)seconds;
    }
    alarm(watchdogSeconds);

    static char programName[] = "veltrane-record";
    static char saverSwitch[] = "/s";
    static char* arguments[] = {programName, saverSwitch, nullptr};
    argumentList.count = 2;
    argumentList.strings = arguments;
    char noCommandLine[] = "";
    int result = saverMain(nullptr, nullptr, noCommandLine, showCommand);

    alarm(0);
    glideSetSwapHook(nullptr, nullptr);
    hostClockSetHooks(nullptr);
#ifdef _WIN32
    recordWindowsEnd();
#endif
    recordProgressEnd(framesRendered);
#ifdef _WIN32
    // No debugger shows the readers' reports here; on Linux they are already
    // on standard error.
    fputs(dataFileProblemText(), stderr);
#endif
    bool ok = !writeFailed;
    // A saver that ended early is a failed run too.
    const bool stoppedEarly = ok && !interrupted && framesRendered < framesTotal;
    // The trailer is written on every way out but a failure, so an
    // interrupted video plays; after a failure a video file is discarded,
    // leaving what was at its path. The first failure is the one reported.
    char closing[sizeof failure];
    bool closed = true;
    if (options.outKind == RECORD_OUT_Y4M)
        closed = recordY4mClose(closing, sizeof closing);
    else if (ok && !stoppedEarly)
        closed = recordVideoClose(closing, sizeof closing);
    else
        recordVideoDiscard();
    if (ok && !closed) {
        memcpy(failure, closing, sizeof failure);
        ok = false;
    }
#ifndef _WIN32
    SDL_FreeSurface(frameSurface);
    SDL_FreeSurface(renderSurface);
#endif
    free(renderPixels);
    free(framePixels);
    recordWriterFree();
    recordHashFree();
    if (!ok) {
        complain(failure);
        return 2;
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        complain("cannot write the log to standard output");
        return 2;
    }
    if (interrupted) {
        snprintf(failure, sizeof failure, "interrupted after %" PRId64 " of %" PRId64 " frames", framesRendered,
                 framesTotal);
        complain(failure);
        return 130;
    }
    if (stoppedEarly) {
        snprintf(failure, sizeof failure, "the saver stopped after %" PRId64 " of %" PRId64 " frames", framesRendered,
                 framesTotal);
        complain(failure);
        return 2;
    }
    // Frames drawn without some of their data are not the saver's pictures.
    const int dataProblems = dataFileProblemCount();
    if (dataProblems > 0) {
        snprintf(failure, sizeof failure, "%d data file%s could not be read; the frames lack %s", dataProblems,
                 dataProblems == 1 ? "" : "s", dataProblems == 1 ? "it" : "them");
        complain(failure);
        return 3;
    }
    return result;
}
