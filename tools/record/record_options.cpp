/*
 * Turns the recorder's command line into one RecordOptions and expands frame-number patterns into
 * file paths. Parsing fills in defaults, then walks the arguments from left to right, with small
 * strict parsers writing into the options, so a repeated option keeps its last value. The output
 * path is only stored during the walk and classified afterwards, because its rules depend on the
 * frame count, the step and the rate, which may come later on the line. A refusal puts one message
 * in the caller's buffer and ends the parse, leaving the options partly filled. Path expansion
 * accepts the same pattern syntax that classification checked.
 */
#include "tools/record/record_options.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The text holds a bare %05d, so it has to be printed as data, not passed as a printf format.
// Defaults and ranges are written out by hand here and must change together with the parsers and
// recordDefaultOptions.
const char usageText[] =
    "Usage: veltrane-record [options]\n"
    "Renders the saver without a display, on a virtual clock, to PNG files or a\n"
    "video. The same options always give the same frames.\n"
    "\n"
    "  --frames N          frames to render after the skipped ones (default 600)\n"
    "  --start K           render the first K frames without writing them (default 0)\n"
    "  --every K           write only every K-th frame, starting with the first (default 1)\n"
    "  --fps F             frames per virtual second: 60, 29.97 or 30000/1001 (default 60)\n"
    "  --seed S            random seed, 0 to 4294967295 (default 1)\n"
    "  --time HH:MM:SS     local time shown at the first frame (default 10:09:30)\n"
    "  --mode 0|1          640 x 480 or 800 x 600 (default: the stored setting)\n"
    "  --delay P           delay slider position 0 to 10 (default: the stored setting)\n"
    "  --wave-length P     wave length slider position 0 to 10\n"
    "  --wave-frequency P  wave frequency slider position 0 to 10\n"
    "  --pool-size P       pool size slider position 0 to 10\n"
    "  --size WxH          the screen's size, 320x240 to 7680x4320: the picture is\n"
    "                      letterboxed in it as the saver shows it (default: the mode's size)\n"
    "  --native 0|1        1: draw at the screen's resolution; 0: draw at the mode's\n"
    "                      and scale up, bilinear (default: the stored setting)\n"
    "  --threads N         draw with N threads, 1 to 64 (default: VELTRANE_THREADS, else\n"
    "                      chosen for the machine and frame size); frames are the same\n"
    "  --out PATH          frames/%05d.png: one PNG file per frame written, numbered from 1;\n"
    "                      clip.y4m: one YUV4MPEG2 stream (4:2:0, BT.601 studio range);\n"
    "                      -: that stream on standard output, e.g. | ffmpeg -i - out.mkv;\n"
    "                      clip.mp4: H.264 video (yuv420p); clip.gif: an animated GIF;\n"
    "                      a stream plays at F/K frames a second with --every K;\n"
    "                      shot.png: a single frame. Missing folders are created.\n"
    "                      Without --out the frames are rendered but not written.\n"
    "  --hash              print a line per frame written, with or without --out:\n"
    "                      'frame N WxH rgb R alpha A': N counts from 1 at the first frame\n"
    "                      rendered, R is the SHA-256 of its RGB bytes (rows from the top,\n"
    "                      3 bytes a pixel), A of its alpha bytes (1 a pixel), in hex\n"
    "  --log               print 'frame N: scene K' when scene K becomes current (on\n"
    "                      standard error when a video or --hash uses standard output)\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "The settings given here apply to this run only; the stored ones are not changed.\n"
    "Exit codes: 0 done, 2 bad options or output that could not be written,\n"
    "3 done without some data files (each is named on standard error),\n"
    "130 interrupted (the files written so far are complete).\n";

// Returns false so that a caller can report and refuse in one statement. Each format must consume
// exactly two strings, which is why messages with one argument or none end in extra %s fed with
// "". A literal percent sign in a format has to be doubled. snprintf cuts a long message to fit
// the buffer.
bool fail(char* error, size_t size, const char* format, const char* a, const char* b) {
    snprintf(error, size, format, a, b);
    return false;
}

// Whole decimal number in [low, high]; no sign, no spaces, no suffix.
bool parseWhole(const char* text, int64_t low, int64_t high, int64_t* out) {
    // Refuses empty text as well as a sign or a leading space, since the first character must be a
    // digit. Leading zeros are accepted, so "007" gives 7. On false, *out is left untouched.
    if (text[0] < '0' || text[0] > '9') return false;
    int64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Testing inside the loop stops long input before the next multiplication could overflow.
        // This holds as long as high stays well under a tenth of the int64_t maximum.
        if (value > high) return false;
    }
    if (value < low) return false;
    *out = value;
    return true;
}

// Euclid's algorithm: for 2500 and 100 the first remainder is 0, so the result is 100. parseFps
// calls it with both values at least 1, so the result is never zero and can be divided by.
int64_t gcd(int64_t a, int64_t b) {
    while (b) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// "60", "29.97" (up to 6 decimals) or "30000/1001"; 1 to 1000 frames per second.
bool parseFps(const char* text, int64_t* num, int64_t* den) {
    // The rate is kept as an exact fraction, with no floating point. "29.97" collects n = 2997 and
    // d = 100, while "30000/1001" is taken as it stands. The outputs are written only once the
    // whole text has passed.
    int64_t n = 0, d = 1;
    const char* slash = strchr(text, '/');
    if (slash) {
        char head[32];
        size_t len = (size_t)(slash - text);
        // The numerator must be copied out because parseWhole reads up to a terminator. The length
        // test refuses an empty numerator and leaves room for the final zero.
        if (len == 0 || len >= sizeof head) return false;
        memcpy(head, text, len);
        head[len] = 0;
        if (!parseWhole(head, 1, 1000000000, &n) || !parseWhole(slash + 1, 1, 1000000000, &d)) return false;
    } else {
        bool point = false;
        int decimals = 0, digits = 0;
        for (const char* p = text; *p; ++p) {
            if (*p == '.' && !point) {
                point = true;
            } else if (*p >= '0' && *p <= '9') {
                // Caps d at 1000000, and the digit limit below keeps n under 10^12, so neither can
                // overflow. Leading zeros count towards the 12 digits.
                if (point && ++decimals > 6) return false;
                if (++digits > 12) return false;
                n = n * 10 + (*p - '0');
                if (point) d *= 10;
            } else {
                return false;
            }
        }
        // Catches empty text and a lone point, which pass the loop without giving a digit.
        if (digits == 0) return false;
    }
    // Checks 1 <= n/d <= 1000 by multiplying, so no rounding can shift the limits. With d at most
    // 10^9, 1000 * d still fits easily.
    if (n < d || n > 1000 * d) return false;
    // Reduces to lowest terms, so "25.00" arrives as 2500/100 and is stored as 25/1, the same as
    // "25".
    int64_t g = gcd(n, d);
    *num = n / g;
    *den = d / g;
    return true;
}

// Takes two-digit fields parted by colons. Seconds may be left out: "10:09" leaves the loop with
// count 2 and fields[2] still 0. The outputs change only when the whole time is valid.
bool parseTime(const char* text, int32_t* h, int32_t* m, int32_t* s) {
    int fields[3] = {0, 0, 0};
    int count = 0;
    const char* p = text;
    while (count < 3) {
        // The tests run from left to right, so p[1] is read only when p[0] is a digit and the text
        // has not ended yet. This also refuses a trailing colon, as in "10:09:".
        if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
        fields[count++] = (p[0] - '0') * 10 + (p[1] - '0');
        p += 2;
        if (*p == 0) break;
        // After the third field only the end of the text is allowed, so "10:09:30:00" and
        // "10:09:30x" are both refused here.
        if (*p != ':' || count == 3) return false;
        ++p;
    }
    // A lone hour such as "10" ends the loop with count 1 and is refused.
    if (count < 2 || *p != 0) return false;
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return false;
    *h = fields[0];
    *m = fields[1];
    *s = fields[2];
    return true;
}

// Ignores ASCII case in text only, so suffix must be given in lower case. "CLIP.MP4" matches
// ".mp4".
bool endsWith(const char* text, const char* suffix) {
    size_t a = strlen(text), b = strlen(suffix);
    if (a < b) return false;
    for (size_t i = 0; i < b; ++i) {
        char c = text[a - b + i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// A frame pattern has exactly one %d, %Nd or %0Nd (N up to 2 digits); %%
// stands for a percent sign; any other % is refused so that the pattern
// never reaches a printf-style formatter unchecked.
int patternConversions(const char* pattern, bool* bad) {
    // Returns how many frame numbers the pattern holds. It stops at the first malformed conversion
    // and sets *bad, so the count then covers only what came before it.
    int count = 0;
    *bad = false;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') continue;
        // Steps onto the character after the percent sign. If the pattern ends there, the
        // terminator fails the 'd' test below and the function returns before the loop could step
        // past the end.
        ++p;
        if (*p == '%') continue;
        if (*p == '0') ++p;
        int width = 0;
        while (*p >= '0' && *p <= '9' && width < 3) ++p, ++width;
        // The digit loop stops after three digits, enough to tell that the width is too long. The
        // leading 0 was skipped earlier and does not count.
        if (width > 2 || *p != 'd') {
            *bad = true;
            return count;
        }
        ++count;
    }
    return count;
}

// "1920x1080" within the recorder's limits.
bool parseSize(const char* text, int32_t* width, int32_t* height) {
    // Splits at the first lower-case x. In "640x480x2" the rest, "480x2", then fails in
    // parseWhole. Width and height are stored only when both are in range.
    const char* x = strchr(text, 'x');
    if (!x) return false;
    char head[16];
    size_t len = (size_t)(x - text);
    if (len == 0 || len >= sizeof head) return false;
    memcpy(head, text, len);
    head[len] = 0;
    int64_t w = 0, h = 0;
    if (!parseWhole(head, RECORD_MIN_WIDTH, RECORD_MAX_WIDTH, &w) ||
        !parseWhole(x + 1, RECORD_MIN_HEIGHT, RECORD_MAX_HEIGHT, &h))
        return false;
    *width = (int32_t)w;
    *height = (int32_t)h;
    return true;
}

// --size and --native; false when name is neither. *i moves past a value
// given as the next argument.
bool parseScreenOption(const char* name, const char* inlineValue, int argc, char** argv, int* i, RecordOptions* o,
                       bool* ok, char* error, size_t size) {
    // The return value says whether the option was recognised, and *ok whether its value was
    // accepted. The caller must therefore test *ok after a true result, and goes on to the other
    // options after false.
    if (strcmp(name, "--size") != 0 && strcmp(name, "--native") != 0) return false;
    const char* value = inlineValue;
    if (!value) {
        if (*i + 1 >= argc) {
            *ok = fail(error, size, "%s needs a value%s", name, "");
            return true;
        }
        value = argv[++*i];
    }
    int64_t n = 0;
    if (strcmp(name, "--size") == 0) {
        *ok = parseSize(value, &o->width, &o->height) ||
              fail(error, size, "--size needs WIDTHxHEIGHT from 320x240 to 7680x4320, not '%s'%s", value, "");
    } else {
        *ok = parseWhole(value, 0, 1, &n) ||
              fail(error, size, "--native needs 0 (the mode's resolution, scaled up) or 1 (the screen's), not '%s'%s",
                   value, "");
        if (*ok) o->native = (int32_t)n;
    }
    return true;
}

// Derives outKind from the path. It reads every, frames and the frame rate, so it must run after
// all arguments are parsed. Video names are tested first, because the strict percent rules apply
// to .png paths only.
bool classifyOut(RecordOptions* o, char* error, size_t size) {
    const char* path = o->out;
    bool bad = false;
    int count = patternConversions(path, &bad);
    if (strcmp(path, "-") == 0 || endsWith(path, ".y4m") || endsWith(path, ".mp4") || endsWith(path, ".gif")) {
        // Any other percent sign is part of the file's name.
        if (count > 0)
            return fail(error, size, "--out '%s' is one video stream, so it takes no frame number; "
                        "numbered files are for .png%s", path, "");
        // What is neither .mp4 nor .gif here is a .y4m file or "-", and both carry the same stream
        // format.
        o->outKind = endsWith(path, ".mp4") ? RECORD_OUT_MP4 : endsWith(path, ".gif") ? RECORD_OUT_GIF : RECORD_OUT_Y4M;
        // GIF delays are whole hundredths of a second.
        if (o->outKind == RECORD_OUT_GIF && o->fpsNum > 100 * o->fpsDen * o->every)
            return fail(error, size, "--out '%s': a GIF shows at most 100 frames a second; "
                        "give --every K so that the rate over K is 100 or less%s", path, "");
        return true;
    }
    if (!endsWith(path, ".png"))
        return fail(error, size, "--out '%s' must end in .png, .y4m, .mp4 or .gif, or be - for standard output%s",
                    path, "");
    if (bad || count > 1)
        return fail(error, size, "--out '%s' may hold one frame number such as %%05d, and %%%% for a percent sign%s",
                    path, "");
    if (count == 1) {
        o->outKind = RECORD_OUT_PNG_SERIES;
        return true;
    }
    // A fixed .png name is accepted only if one frame gets written, as with --frames 1 or with
    // --frames 10 --every 10. Otherwise the frames would all share one name.
    if (recordFramesWritten(o) != 1)
        return fail(error, size, "--out '%s' names one file but several frames are written; use a pattern such as frames/%%05d.png%s",
                    path, "");
    o->outKind = RECORD_OUT_PNG_SINGLE;
    return true;
}

}  // namespace

// Clearing the whole struct first also empties the path, turns the flags off and sets width,
// height and threads to 0, which their parsers never accept and so stands for "not given". The
// memset needs RecordOptions to remain plain data.
void recordDefaultOptions(RecordOptions* o) {
    memset(o, 0, sizeof *o);
    o->frames = 600;
    o->start = 0;
    o->every = 1;
    o->fpsNum = 60;
    o->fpsDen = 1;
    o->seed = 1;
    o->hour = 10;
    o->minute = 9;
    o->second = 30;
    // -1 lies outside the range each of these options accepts, so it marks a setting that was not
    // given. Zero would not do, as it is a valid choice for all of them.
    o->videoMode = -1;
    o->delay = o->waveLength = o->waveFrequency = o->poolSize = -1;
    o->native = -1;
    o->outKind = RECORD_OUT_NONE;
}

int64_t recordFramesWritten(const RecordOptions* o) {
    // Rounds up because the first frame is always written: 600 frames with every = 7 give 606 / 7
    // = 86. Skipped start frames play no part. every must not be 0, which the default and the
    // parser ensure.
    return (o->frames + o->every - 1) / o->every;
}

const char* recordUsage() { return usageText; }

// Returns true with the options filled in, or false with a message in error. argv[0] is skipped as
// the program name. Flags must match exactly, so "--log=1" is not taken as --log and ends up as an
// unknown option.
bool recordParseOptions(int argc, char** argv, RecordOptions* o, char* error, size_t size) {
    recordDefaultOptions(o);
    if (size) error[0] = 0;
    bool haveOut = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            o->help = true;
            continue;
        }
        if (strcmp(arg, "--version") == 0) {
            o->version = true;
            continue;
        }
        if (strcmp(arg, "--log") == 0) {
            o->log = true;
            continue;
        }
        if (strcmp(arg, "--hash") == 0) {
            o->hash = true;
            continue;
        }
        if (strncmp(arg, "--", 2) != 0 || arg[2] == 0)
            return fail(error, size, "unexpected argument '%s'%s", arg, "");

        // --name value or --name=value
        char name[64];
        const char* value = nullptr;
        const char* eq = strchr(arg, '=');
        size_t len = eq ? (size_t)(eq - arg) : strlen(arg);
        // Keeps the copy within name, terminator included. The option names known here are all far
        // shorter, so a longer one can be reported as unknown straight away.
        if (len >= sizeof name) return fail(error, size, "unknown option '%s'%s", arg, "");
        memcpy(name, arg, len);
        name[len] = 0;
        if (strcmp(name, "--threads") == 0) {
            // Advancing i consumes the value so the loop does not read it as an option. With
            // "--threads=" the value is empty rather than missing, and parseWhole refuses it.
            const char* count = eq ? eq + 1 : i + 1 < argc ? argv[++i] : nullptr;
            int64_t n = 0;
            if (!count) return fail(error, size, "--threads needs a value%s%s", "", "");
            if (!parseWhole(count, 1, 64, &n))
                return fail(error, size, "--threads needs a whole number from 1 to 64, not '%s'%s", count, "");
            o->threads = (int32_t)n;
            continue;
        }
        bool screenOk = true;
        if (parseScreenOption(name, eq ? eq + 1 : nullptr, argc, argv, &i, o, &screenOk, error, size)) {
            if (!screenOk) return false;
            continue;
        }
        bool known = false;
        static const char* const valued[] = {"--frames", "--start", "--every", "--fps", "--seed", "--time",
                                             "--mode", "--delay", "--wave-length", "--wave-frequency",
                                             "--pool-size", "--out"};
        for (const char* v : valued) known = known || strcmp(name, v) == 0;
        // An unknown name is refused before a value is looked for, so a misspelt last option is
        // reported as unknown rather than as lacking a value.
        if (!known) return fail(error, size, "unknown option '%s'%s", name, "");
        if (eq) {
            value = eq + 1;
        } else {
            if (i + 1 >= argc) return fail(error, size, "%s needs a value%s", name, "");
            // The next argument is taken whatever it looks like, which is what lets "--out -"
            // work.
            value = argv[++i];
        }

        int64_t n = 0;
        if (strcmp(name, "--frames") == 0) {
            // The messages spell the limits out as text, so they have to be changed along with the
            // RECORD_ constants.
            if (!parseWhole(value, 1, RECORD_MAX_FRAMES, &n))
                return fail(error, size, "--frames needs a whole number from 1 to 10000000, not '%s'%s", value, "");
            o->frames = n;
        } else if (strcmp(name, "--start") == 0) {
            if (!parseWhole(value, 0, RECORD_MAX_FRAMES, &n))
                return fail(error, size, "--start needs a whole number from 0 to 10000000, not '%s'%s", value, "");
            o->start = n;
        } else if (strcmp(name, "--every") == 0) {
            if (!parseWhole(value, 1, RECORD_MAX_FRAMES, &n))
                return fail(error, size, "--every needs a whole number from 1 to 10000000, not '%s'%s", value, "");
            o->every = n;
        } else if (strcmp(name, "--fps") == 0) {
            if (!parseFps(value, &o->fpsNum, &o->fpsDen))
                return fail(error, size, "--fps needs a rate from 1 to 1000 such as 60, 29.97 or 30000/1001, not '%s'%s",
                            value, "");
        } else if (strcmp(name, "--seed") == 0) {
            if (!parseWhole(value, 0, UINT32_MAX, &n))
                return fail(error, size, "--seed needs a whole number from 0 to 4294967295, not '%s'%s", value, "");
            o->seed = (uint32_t)n;
        } else if (strcmp(name, "--time") == 0) {
            if (!parseTime(value, &o->hour, &o->minute, &o->second))
                return fail(error, size, "--time needs a time of day as HH:MM:SS, not '%s'%s", value, "");
        } else if (strcmp(name, "--mode") == 0) {
            if (!parseWhole(value, 0, 1, &n))
                return fail(error, size, "--mode needs 0 (640 x 480) or 1 (800 x 600), not '%s'%s", value, "");
            o->videoMode = (int32_t)n;
        } else if (strcmp(name, "--out") == 0) {
            if (value[0] == 0) return fail(error, size, "--out needs a path%s%s", "", "");
            // An equal length is refused too, as the terminator needs a byte. The strcpy below
            // relies on this test.
            if (strlen(value) >= sizeof o->out) return fail(error, size, "--out path is too long%s%s", "", "");
            strcpy(o->out, value);
            haveOut = true;
        } else {
            // Every name in valued without a branch of its own lands here, and the last slot is
            // the fallback. A new option added to the list needs its own branch, or it would set
            // poolSize.
            if (!parseWhole(value, 0, 10, &n))
                return fail(error, size, "%s needs a slider position from 0 to 10, not '%s'", name, value);
            int32_t* slot = strcmp(name, "--delay") == 0         ? &o->delay
                            : strcmp(name, "--wave-length") == 0 ? &o->waveLength
                            : strcmp(name, "--wave-frequency") == 0 ? &o->waveFrequency
                                                                    : &o->poolSize;
            *slot = (int32_t)n;
        }
    }
    // Help and version skip the checks across options, so outKind stays RECORD_OUT_NONE even if a
    // path was given. A bad option elsewhere on the line still fails, since the loop runs to the
    // end first.
    if (o->help || o->version) return true;
    if (haveOut && !classifyOut(o, error, size)) return false;
    if (o->hash && strcmp(o->out, "-") == 0)
        return fail(error, size, "--hash and --out - both write to standard output; give --out a file%s%s", "", "");
    return true;
}

// Expands the pattern by hand rather than passing it to printf: "frames/%05d.png" with 42 gives
// "frames/00042.png". Returns false if the result does not fit or a conversion is malformed. The
// contents of out are then incomplete and may lack a terminator.
bool recordFormatPath(const char* pattern, int64_t number, char* out, size_t outSize) {
    size_t at = 0;
    auto put = [&](char c) {
        // Always holds back one byte for the terminator. Written as at + 1, the test also works
        // for outSize 0, where outSize - 1 would wrap around.
        if (at + 1 >= outSize) return false;
        out[at++] = c;
        return true;
    };
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            if (!put(*p)) return false;
            continue;
        }
        ++p;
        if (*p == '%') {
            if (!put('%')) return false;
            continue;
        }
        bool zero = false;
        if (*p == '0') zero = true, ++p;
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        if (*p != 'd') return false;
        char digits[24];
        int n = snprintf(digits, sizeof digits, "%" PRId64, number);
        // Pads up to width: 42 has n = 2, so %05d adds three zeros. A number longer than the width
        // is written in full, never cut.
        for (int pad = n; pad < width; ++pad)
            if (!put(zero ? '0' : ' ')) return false;
        for (int k = 0; k < n; ++k)
            if (!put(digits[k])) return false;
    }
    // An empty pattern never calls put, so a buffer of size 0 has to be caught here before the
    // terminator is written.
    if (outSize == 0) return false;
    out[at] = 0;
    return true;
}
