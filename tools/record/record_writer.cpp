/*
 * Turns bottom-up ARGB frames into PNG files and a YUV4MPEG2 stream, both written top row first.
 * The buffers and the one open stream are file-scope state, so one size and one stream exist at a
 * time and calls must not overlap. recordWriterInit must succeed before recordWritePng or
 * recordY4mBegin; recordY4mOpen may come earlier, because it needs no size. For video the order is
 * then Begin, WriteFrame per frame, and Close. A failed stream write shuts the stream, and later
 * frames are refused.
 */
#include "tools/record/record_writer.h"

#ifndef VELTRANE_RECORD_PLAIN_PNG
#include <png.h>
#include <zlib.h>
#else
#include "tools/record/record_png_plain.h"
#endif
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <direct.h>
// _mkdir takes no mode, so the macro drops it and recordMakeParents can use the POSIX form on both
// platforms.
#define mkdir(path, mode) _mkdir(path)
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int frameWidth = 0;
int frameHeight = 0;
uint8_t* rgbRow = nullptr;    // one output row of PNG
uint8_t* yuvFrame = nullptr;  // "FRAME\n" and the three planes
// Size of the whole record, the 6 bytes of "FRAME\n" included.
int64_t yuvFrameBytes = 0;

FILE* y4mFile = nullptr;
// Used in error messages; it reads "standard output" when the path was "-".
char y4mPath[4096];
int64_t y4mGoodBytes = 0;  // end of the last whole frame
bool y4mToStdout = false;

#ifndef VELTRANE_RECORD_PLAIN_PNG
// libpng reports through these; errno of a failed write is kept for the message.
struct PngSink {
    FILE* file;
    int writeErrno;
    char message[200];
    jmp_buf jump;
};

// A short count is a failure. errno is saved at once, because the cleanup after png_error could
// overwrite it; EIO stands in when the C library left it at 0.
void pngWrite(png_structp png, png_bytep data, size_t length) {
    PngSink* sink = (PngSink*)png_get_io_ptr(png);
    if (fwrite(data, 1, length, sink->file) != length) {
        sink->writeErrno = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void pngFlush(png_structp png) {
    PngSink* sink = (PngSink*)png_get_io_ptr(png);
    if (fflush(sink->file) != 0) {
        sink->writeErrno = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

// libpng requires that an error handler does not return, so this one jumps back to pngEncode. The
// text is copied first, since the png structure is destroyed after the jump.
void pngError(png_structp png, png_const_charp message) {
    PngSink* sink = (PngSink*)png_get_error_ptr(png);
    snprintf(sink->message, sizeof sink->message, "%s", message);
    longjmp(sink->jump, 1);
}

// Without a handler of our own libpng would print its warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// Alpha is dropped: 0xFF102030 becomes the bytes 10 20 30 in hex.
void toRgbRow(const uint32_t* row, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x) {
        uint32_t p = row[x];
        out[3 * x] = (uint8_t)(p >> 16);
        out[3 * x + 1] = (uint8_t)(p >> 8);
        out[3 * x + 2] = (uint8_t)p;
    }
}

// Kept out of recordWritePng so that no C++ object lives across setjmp.
bool pngEncode(PngSink* sink, const uint32_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, pngError, pngWarning);
    if (!png) {
        snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    // Errors in the calls below land here. png and info were set before setjmp and are not changed
    // between it and a jump, so their values are still defined and both can be freed.
    if (setjmp(sink->jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, pngWrite, pngFlush);
    png_set_IHDR(png, info, (png_uint_32)frameWidth, (png_uint_32)frameHeight, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The frames are many and mostly black: the left-neighbour filter with
    // run-length deflate writes them twice as fast as the defaults, and smaller.
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = frameHeight - 1; y >= 0; --y) {  // Glide rows come from the bottom
        toRgbRow(pixels + (size_t)y * (size_t)frameWidth, rgbRow, frameWidth);
        png_write_row(png, rgbRow);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
#else
// The same interface over the plain encoder.
struct PngSink {
    FILE* file;
    int writeErrno;
    char message[200];
};

bool pngEncode(PngSink* sink, const uint32_t* pixels) {
    return recordPngPlainWrite(sink->file, pixels, frameWidth, frameHeight, rgbRow, &sink->writeErrno);
}
#endif

// Integer BT.601 with weights scaled by 256; the 128 inside rounds. White gives Y = (56100 + 128
// >> 8) + 16 = 235, and black gives 16. The chroma weights each sum to zero, so greys get 128.
// Negative sums rely on an arithmetic right shift. A null output pointer skips that component.
void rgbToYuv(int r, int g, int b, uint8_t* y, uint8_t* u, uint8_t* v) {
    if (y) *y = (uint8_t)(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    if (u) *u = (uint8_t)(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    if (v) *v = (uint8_t)(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

void toYuv420(const uint32_t* pixels, uint8_t* planes) {
    const int w = frameWidth, h = frameHeight;
    // Rounded up, so that an odd last column or row still gets a chroma sample: width 5 gives 3.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* yPlane = planes;
    uint8_t* uPlane = yPlane + (size_t)w * h;
    uint8_t* vPlane = uPlane + (size_t)cw * ch;
    for (int row = 0; row < h; ++row) {
        // Row 0 of the output is the top of the screen, which is the last row in pixels.
        const uint32_t* src = pixels + (size_t)(h - 1 - row) * w;
        uint8_t* dst = yPlane + (size_t)row * w;
        for (int x = 0; x < w; ++x) {
            uint32_t p = src[x];
            rgbToYuv((int)((p >> 16) & 255), (int)((p >> 8) & 255), (int)(p & 255), dst + x, nullptr, nullptr);
        }
    }
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            // n counts the pixels of the block that lie inside the frame: 4 normally, 2 on an odd
            // edge, 1 in an odd corner. The first pixel is inside in each case, so n is not zero.
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = 0; dy < 2; ++dy) {
                int row = cy * 2 + dy;
                if (row >= h) continue;
                const uint32_t* src = pixels + (size_t)(h - 1 - row) * w;
                for (int dx = 0; dx < 2; ++dx) {
                    int x = cx * 2 + dx;
                    if (x >= w) continue;
                    uint32_t p = src[x];
                    r += (int)((p >> 16) & 255);
                    g += (int)((p >> 8) & 255);
                    b += (int)(p & 255);
                    ++n;
                }
            }
            // Adding n / 2 rounds the mean to nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3,
            // not 2.
            rgbToYuv((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, nullptr, uPlane + (size_t)cy * cw + cx,
                     vPlane + (size_t)cy * cw + cx);
        }
    }
}

// Ends the stream after a failure; its error is already reported.
void y4mShut() {
    if (!y4mFile) return;
    if (y4mToStdout) {
        clearerr(y4mFile);  // whatever is left unsent fails again at exit
    } else {
        fclose(y4mFile);
    }
    y4mFile = nullptr;
}

void systemError(char* error, size_t size, const char* what, const char* path, int code) {
    snprintf(error, size, "cannot %s '%s': %s", what, path, strerror(code));
}

}  // namespace

// For 3 x 3 the chroma planes are 2 x 2, so the record takes 6 + 9 + 2 * 4 = 23 bytes.
int64_t recordY4mFrameBytes(int width, int height) {
    int64_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    return 6 + (int64_t)width * height + 2 * cw * ch;
}

bool recordWriterInit(int width, int height, char* error, size_t size) {
    // Frees the buffers of an earlier call. It also zeroes the frame size, so it has to run before
    // the new size is stored.
    recordWriterFree();
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        snprintf(error, size, "unexpected frame size %d x %d", width, height);
        return false;
    }
    frameWidth = width;
    frameHeight = height;
    yuvFrameBytes = recordY4mFrameBytes(width, height);
    rgbRow = (uint8_t*)malloc((size_t)width * 3);
    yuvFrame = (uint8_t*)malloc((size_t)yuvFrameBytes);
    if (!rgbRow || !yuvFrame) {
        recordWriterFree();
        snprintf(error, size, "out of memory for %d x %d frames", width, height);
        return false;
    }
    // The tag is written once; toYuv420 fills in the planes behind it and leaves it intact.
    memcpy(yuvFrame, "FRAME\n", 6);
    return true;
}

// Works on a half-finished init too, as free accepts null. The null pointers are what the "not
// ready" checks test.
void recordWriterFree() {
    free(rgbRow);
    free(yuvFrame);
    rgbRow = nullptr;
    yuvFrame = nullptr;
    frameWidth = frameHeight = 0;
}

bool recordWritePng(const char* path, const uint32_t* pixels, char* error, size_t size) {
    if (!rgbRow) {
        snprintf(error, size, "frame writer not ready");
        return false;
    }
    char temp[4200];
    // snprintf returns the length it needed, so this catches a cut name before a wrong file is
    // created.
    if (snprintf(temp, sizeof temp, "%s.part", path) >= (int)sizeof temp) {
        snprintf(error, size, "output path too long: '%s'", path);
        return false;
    }
    FILE* file = fopen(temp, "wb");
    if (!file) {
        systemError(error, size, "create", temp, errno);
        return false;
    }
    static PngSink sink;  // holds a jmp_buf; kept off the stack of the frame
    sink.file = file;
    sink.writeErrno = 0;
    sink.message[0] = 0;
    // Clears any old code, so that a failure which sets no errno is reported as EIO and not as an
    // unrelated error.
    errno = 0;
    bool encoded = pngEncode(&sink, pixels);
    int flushErrno = 0;
    if (encoded && fflush(file) != 0) flushErrno = errno ? errno : EIO;
    // The file is closed even when encoding failed, but the close error counts only if nothing
    // failed earlier, so the first cause is reported.
    if (fclose(file) != 0 && encoded && !flushErrno) flushErrno = errno ? errno : EIO;
    if (!encoded || flushErrno) {
        if (sink.writeErrno || flushErrno)
            systemError(error, size, "write", path, sink.writeErrno ? sink.writeErrno : flushErrno);
        else
            snprintf(error, size, "cannot write '%s': %s", path, sink.message);
        remove(temp);
        return false;
    }
#ifdef _WIN32
    remove(path);  // rename does not replace a file there
#endif
    if (rename(temp, path) != 0) {
        systemError(error, size, "rename into", path, errno);
        remove(temp);
        return false;
    }
    return true;
}

bool recordY4mOpen(const char* path, char* error, size_t size) {
    recordY4mClose(error, size);
    // Set after the close above, which still needs the old value to choose between flushing and
    // closing.
    y4mToStdout = strcmp(path, "-") == 0;
    snprintf(y4mPath, sizeof y4mPath, "%s", y4mToStdout ? "standard output" : path);
    y4mFile = y4mToStdout ? stdout : fopen(path, "wb");
    if (!y4mFile) {
        systemError(error, size, "create", path, errno);
        return false;
    }
    y4mGoodBytes = 0;
    return true;
}

bool recordY4mBegin(int64_t fpsNum, int64_t fpsDen, char* error, size_t size) {
    if (!yuvFrame || !y4mFile) {
        snprintf(error, size, "frame writer not ready");
        return false;
    }
    char header[128];
    // For example "YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg". Even the longest numbers fit in
    // header, so n is the full length.
    int n = snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%lld:%lld Ip A1:1 C420jpeg\n", frameWidth,
                     frameHeight, (long long)fpsNum, (long long)fpsDen);
    errno = 0;
    if (fwrite(header, 1, (size_t)n, y4mFile) != (size_t)n || fflush(y4mFile) != 0) {
        systemError(error, size, "write", y4mPath, errno ? errno : EIO);
        y4mShut();
        return false;
    }
    y4mGoodBytes = n;
    return true;
}

bool recordY4mWriteFrame(const uint32_t* pixels, char* error, size_t size) {
    if (!y4mFile) {
        snprintf(error, size, "no video stream open");
        return false;
    }
    toYuv420(pixels, yuvFrame + 6);
    errno = 0;
    bool ok = fwrite(yuvFrame, 1, (size_t)yuvFrameBytes, y4mFile) == (size_t)yuvFrameBytes;
    // Flush each frame, so that a full disk is noticed at the frame it hits.
    if (ok) ok = fflush(y4mFile) == 0;
    if (!ok) {
        int code = errno ? errno : EIO;
        systemError(error, size, "write", y4mPath, code);
        // Cut a partly written frame away; players then see only whole frames.
        clearerr(y4mFile);
        if (!y4mToStdout && ftruncate(fileno(y4mFile), (off_t)y4mGoodBytes) != 0) {
            // Nothing more can be done for a file that cannot be cut.
        }
        y4mShut();
        return false;
    }
    // Advances only after a successful flush, so a failing frame is cut back to the end of the one
    // before it.
    y4mGoodBytes += yuvFrameBytes;
    return true;
}

// With no stream open, also after a failed write has shut it, this succeeds. The pointer is
// cleared before closing, because a FILE must not be used again even when fclose fails.
bool recordY4mClose(char* error, size_t size) {
    if (!y4mFile) return true;
    FILE* file = y4mFile;
    y4mFile = nullptr;
    errno = 0;
    // Standard output stays open for whoever else writes to it; a flush shows its errors.
    if (y4mToStdout ? fflush(file) != 0 : fclose(file) != 0) {
        systemError(error, size, "write", y4mPath, errno ? errno : EIO);
        return false;
    }
    return true;
}

bool recordMakeParents(const char* path, char* error, size_t size) {
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", path);
    char* slash = strrchr(folder, '/');
    if (!slash || slash == folder) return true;  // the current folder, or the root
    *slash = 0;
    // Ends the string at each slash in turn: "out/run/a.png" makes "out", then "out/run". Starting
    // at the second character keeps a leading slash from giving an empty name.
    for (char* p = folder + 1; ; ++p) {
        if (*p != '/' && *p != 0) continue;
        char saved = *p;
        *p = 0;
        if (mkdir(folder, 0777) != 0 && errno != EEXIST) {
            systemError(error, size, "create the folder", folder, errno);
            return false;
        }
        *p = saved;
        if (saved == 0) break;
    }
    // EEXIST is also what mkdir reports when a plain file has the name, so the last folder is
    // checked here.
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        systemError(error, size, "use the folder", folder, ENOTDIR);
        return false;
    }
    return true;
}
