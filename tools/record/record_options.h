// Command line of veltrane-record.
#pragma once

#include <cstddef>
#include <cstdint>

enum RecordOutputKind : int32_t {
    RECORD_OUT_NONE = 0,     // render only (with --log, say)
    RECORD_OUT_PNG_SERIES,   // a pattern such as frames/%05d.png
    RECORD_OUT_PNG_SINGLE,   // one .png path, allowed when one frame is written
    RECORD_OUT_Y4M,          // one YUV4MPEG2 stream; "-" is standard output
    RECORD_OUT_MP4,          // H.264 in MP4, through FFmpeg's libraries
    RECORD_OUT_GIF,          // an animated GIF, likewise
};

// A setting left at -1 keeps what the settings store holds.
struct RecordOptions {
    int64_t frames;        // frames rendered after the skipped ones
    int64_t start;         // frames rendered but not written, first
    int64_t every;         // write every k-th frame
    int64_t fpsNum;        // frames per second as num / den, reduced
    int64_t fpsDen;
    uint32_t seed;
    int32_t hour, minute, second;
    int32_t videoMode;
    int32_t delay, waveLength, waveFrequency, poolSize;
    // --size: the screen the saver draws on, 0 x 0 for the mode's size;
    // --native: NativeResolution for this run (-1: the stored one).
    int32_t width, height;
    int32_t native;
    RecordOutputKind outKind;
    char out[4096];
    int32_t threads;       // 0: the device chooses
    bool log;
    bool hash;             // --hash: a line of pixel hashes per written frame on standard output
    bool help;
    bool version;
};

enum : int64_t { RECORD_MAX_FRAMES = 10000000 };
enum : int32_t { RECORD_MIN_WIDTH = 320, RECORD_MIN_HEIGHT = 240, RECORD_MAX_WIDTH = 7680, RECORD_MAX_HEIGHT = 4320 };

void recordDefaultOptions(RecordOptions* options);

// Fills options from argv; on failure returns false with a one-line reason
// (no trailing newline) in error.
bool recordParseOptions(int argc, char** argv, RecordOptions* options, char* error, size_t errorSize);

// Frames that will be written by a run with these options.
int64_t recordFramesWritten(const RecordOptions* options);

// The --help text.
const char* recordUsage();

// Expands a validated frame pattern for the 1-based file number; false when
// the result does not fit.
bool recordFormatPath(const char* pattern, int64_t number, char* out, size_t outSize);
