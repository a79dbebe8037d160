// veltrane-record: runs the saver exactly as `veltrane /s` does, but headless
// and on a virtual clock, and writes the frames it draws.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/saver.h"
#include "glide/glide.h"
#include "glide/offscreen.h"
#include "platform/host_clock.h"
#include "platform/linux/registry.h"
#include "platform/linux/sdl_window.h"
#include "platform/win32.h"
#include "scenes/scene.h"
#include "settings/settings.h"
#include "settings/settings_override.h"
#include "tools/record/record_clock.h"
#include "tools/record/record_options.h"
#include "tools/record/record_progress.h"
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

bool numberInFolder = false;  // a pattern such as run%02d/frame.png
int frameWidth = 0, frameHeight = 0;
uint32_t* framePixels = nullptr;  // made at the first swap, once the video mode is known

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

void onWatchdog(int) {
    const char text[] = "veltrane-record: no frame drawn for 120 seconds; the graphics device did not start\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(2);
}

void complain(const char* text) { fprintf(stderr, "veltrane-record: %s\n", text); }

int32_t currentSceneId() {
    for (int32_t id = 1; id <= 4; ++id)
        if (currentScene != nullptr && currentScene == directorScenes[id]) return id;
    return 0;
}

bool prepareFrames() {
    frameWidth = saverSettings.VideoMode == 1 ? 800 : 640;
    frameHeight = saverSettings.VideoMode == 1 ? 600 : 480;
    framePixels = (uint32_t*)calloc((size_t)frameWidth * (size_t)frameHeight, sizeof(uint32_t));
    if (!framePixels) {
        snprintf(failure, sizeof failure, "out of memory for %d x %d frames", frameWidth, frameHeight);
        return false;
    }
    if (!recordWriterInit(frameWidth, frameHeight, failure, sizeof failure)) return false;
    if (options.outKind == RECORD_OUT_Y4M) {
        // A stream of every k-th frame plays at 1/k of the rate, so it keeps real time.
        int64_t num = options.fpsNum, den = options.fpsDen * options.every;
        int64_t a = num, b = den;
        while (b != 0) {
            int64_t rest = a % b;
            a = b;
            b = rest;
        }
        return recordY4mOpen(options.out, num / a, den / a, failure, sizeof failure);
    }
    return true;
}

bool writeFrame() {
    if (!grLfbReadRegion(GR_BUFFER_FRONTBUFFER, 0, 0, (FxU32)frameWidth, (FxU32)frameHeight,
                         (FxU32)frameWidth * 4, framePixels)) {
        snprintf(failure, sizeof failure, "cannot read frame %" PRId64 " from the graphics device", framesRendered);
        return false;
    }
    ++filesWritten;
    switch (options.outKind) {
    case RECORD_OUT_Y4M:
        return recordY4mWriteFrame(framePixels, failure, sizeof failure);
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
void onSwap(void*) {
    if (finished) return;
    alarm(WATCHDOG_SECONDS);
    if (interrupted) {
        finished = true;
        PostMessageA(saverWindow, WM_KEYDOWN, 27, 0);
        return;
    }
    ++framesRendered;

    int32_t scene = currentSceneId();
    if (options.log && scene != lastSceneId && scene != 0) {
        recordProgressInterrupt();
        printf("frame %" PRId64 ": scene %d\n", framesRendered, scene);
        fflush(stdout);
    }
    lastSceneId = scene;

    bool ok = true;
    if (framesRendered == 1 && options.outKind != RECORD_OUT_NONE) ok = prepareFrames();
    if (ok && options.outKind != RECORD_OUT_NONE && framesRendered > options.start &&
        (framesRendered - options.start - 1) % options.every == 0)
        ok = writeFrame();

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
    if (!recordMakeParents(path, failure, sizeof failure)) {
        complain(failure);
        return false;
    }
    if (options.outKind == RECORD_OUT_Y4M) {
        // The header needs the frame size, known at the first frame; the
        // file is made now so that a bad path fails before any rendering.
        FILE* probe = fopen(options.out, "wb");
        if (!probe) {
            snprintf(failure, sizeof failure, "cannot create '%s': %s", options.out, strerror(errno));
            complain(failure);
            return false;
        }
        fclose(probe);
    }
    return true;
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
    framesTotal = options.start + options.frames;

    platformSetHeadless(true);
    registrySetVolatile(true);
    overrideSettings();
    recordClockInit(options.fpsNum, options.fpsDen, options.seed,
                    recordLocalTimeToday(options.hour, options.minute, options.second));
    HostClockHooks hooks = recordClockHooks();
    hostClockSetHooks(&hooks);
    glideSetSwapHook(onSwap, nullptr);
    recordProgressBegin(framesTotal, isatty(2) != 0);
    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
    signal(SIGALRM, onWatchdog);
    alarm(WATCHDOG_SECONDS);

    static char programName[] = "veltrane-record";
    static char saverSwitch[] = "/s";
    static char* arguments[] = {programName, saverSwitch, nullptr};
    argumentList.count = 2;
    argumentList.strings = arguments;
    char noCommandLine[] = "";
    int result = saverMain(nullptr, nullptr, noCommandLine, SW_SHOWDEFAULT);

    alarm(0);
    glideSetSwapHook(nullptr, nullptr);
    hostClockSetHooks(nullptr);
    recordProgressEnd(framesRendered);
    bool ok = !writeFailed;
    if (options.outKind == RECORD_OUT_Y4M && framePixels && !recordY4mClose(failure, sizeof failure)) ok = false;
    free(framePixels);
    recordWriterFree();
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
    if (framesRendered < framesTotal) {
        snprintf(failure, sizeof failure, "the saver stopped after %" PRId64 " of %" PRId64 " frames", framesRendered,
                 framesTotal);
        complain(failure);
        return 2;
    }
    return result;
}
