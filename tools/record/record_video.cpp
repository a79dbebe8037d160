#include "tools/record/record_video.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if VELTRANE_HAVE_LIBAV

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The default values mean "nothing open", and freeAll() assigns them back. A non-null format marks
// an open output and is what Begin, Close and Discard test first.
struct Video {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    // Two, because the GIF encoder holds on to the last frame it was given:
    // each frame is drawn into the one it has let go.
    AVFrame* frames[2] = {nullptr, nullptr};
    AVPacket* packet = nullptr;
    RecordVideoFormat kind = RECORD_VIDEO_MP4;
    int width = 0, height = 0;
    // Counted in the codec's time base, where one unit is one frame: 0, 1, 2 and so on.
    int64_t nextPts = 0;
    bool begun = false;   // header written
    bool broken = false;  // a write failed: no trailer
    char path[4096];
    // A regular file is written as path.part and renamed over path only once
    // it is complete, so that a failed or killed run never leaves a broken
    // file there, nor harms one that was there before. A pipe or a device is
    // written in place.
    bool throughPart = false;
    char part[4200];
};

Video video;

// Ordered dither of the GIF's fixed palette: 6 x 7 x 6 levels of red, green
// and blue, so no colour is more than half a step from one it can show.
enum { GIF_RED = 6, GIF_GREEN = 7, GIF_BLUE = 6 };
// Each threshold from 0 to 15 occurs once. The matrix is indexed by screen position, so the
// pattern stays put from frame to frame instead of crawling over still areas.
const uint8_t bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Scales value to 0..levels-1, adds an offset of (2 * threshold + 1) / 32 of a level and rounds
// down, all in integers. With 6 levels, 128 sits at 2.51: threshold 0 gives 2.54, so level 2, and
// threshold 15 gives 3.48, so level 3. The offset stays below one level, so 0 and 255 come out as
// the first and last level under every threshold.
inline int ditherLevel(int value, int levels, int threshold) {
    int level = (value * (levels - 1) * 32 + (2 * threshold + 1) * 255) / (255 * 32);
    return level < levels ? level : levels - 1;
}

void fillGifPalette(uint32_t* palette) {
    // The colour cube fills 252 of the 256 entries; the other four stay zero.
    memset(palette, 0, AVPALETTE_SIZE);
    for (int r = 0; r < GIF_RED; ++r)
        for (int g = 0; g < GIF_GREEN; ++g)
            for (int b = 0; b < GIF_BLUE; ++b) {
                uint32_t red = (uint32_t)(r * 255 / (GIF_RED - 1)), green = (uint32_t)(g * 255 / (GIF_GREEN - 1)),
                         blue = (uint32_t)(b * 255 / (GIF_BLUE - 1));
                // toGifIndices must use this same index formula. The brightest colour, r 5, g 6, b
                // 5, lands at (5 * 7 + 6) * 6 + 5 = 251, the last entry used.
                palette[(r * GIF_GREEN + g) * GIF_BLUE + b] = 0xFF000000u | red << 16 | green << 8 | blue;
            }
}

void toGifIndices(const uint32_t* pixels, AVFrame* frame, int width, int height) {
    for (int row = 0; row < height; ++row) {
        // Turns the picture over: output row 0 is the top of the screen, which is the last row in
        // pixels.
        const uint32_t* src = pixels + (size_t)(height - 1 - row) * (size_t)width;
        // Steps by linesize, not width, because FFmpeg may pad rows for alignment.
        uint8_t* dst = frame->data[0] + (ptrdiff_t)row * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            uint32_t p = src[x];
            int t = bayer4[row & 3][x & 3];
            int r = ditherLevel((int)((p >> 16) & 255), GIF_RED, t);
            int g = ditherLevel((int)((p >> 8) & 255), GIF_GREEN, t);
            int b = ditherLevel((int)(p & 255), GIF_BLUE, t);
            dst[x] = (uint8_t)((r * GIF_GREEN + g) * GIF_BLUE + b);
        }
    }
}

// Names the final path, not the part file. It reads video.path, so it has to run before freeAll()
// clears the state.
void libavError(char* error, size_t size, const char* what, int code) {
    char reason[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(code, reason, sizeof reason);
    snprintf(error, size, "cannot %s '%s': %s", what, video.path, reason);
}

// Accepts a state filled only in part, so any failure in Open can end here. The stream is not
// freed by itself because it belongs to the format context. Files on disk are left alone: removing
// the part file is up to Close and Discard.
void freeAll() {
    sws_freeContext(video.scaler);
    av_frame_free(&video.frames[0]);
    av_frame_free(&video.frames[1]);
    av_packet_free(&video.packet);
    avcodec_free_context(&video.codec);
    if (video.format) {
        avio_closep(&video.format->pb);
        avformat_free_context(video.format);
    }
    video = Video();
}

// Prefers libx264, whose quality options Begin knows how to set, and otherwise takes FFmpeg's
// default H.264 encoder. Null when there is none.
const AVCodec* h264Encoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    return codec ? codec : avcodec_find_encoder(AV_CODEC_ID_H264);
}

// Sends frame (nullptr drains) and writes every packet the encoder has ready.
bool encode(AVFrame* frame, char* error, size_t size) {
    int code = avcodec_send_frame(video.codec, frame);
    if (code < 0) {
        libavError(error, size, "encode a frame of", code);
        return false;
    }
    // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF
    // that a drain is complete. Emptying it each time also leaves it ready to accept the next
    // frame.
    for (;;) {
        code = avcodec_receive_packet(video.codec, video.packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) {
            libavError(error, size, "encode a frame of", code);
            return false;
        }
        // The muxer may have chosen another time base while writing the header. From 1/30 to
        // 1/100, for example, timestamp 3 becomes 10.
        av_packet_rescale_ts(video.packet, video.codec->time_base, video.stream->time_base);
        video.packet->stream_index = video.stream->index;
        code = av_write_frame(video.format, video.packet);
        av_packet_unref(video.packet);
        if (code < 0) {
            // Stops later frames and tells Close that the file cannot be completed.
            video.broken = true;
            libavError(error, size, "write", code);
            return false;
        }
    }
}

}  // namespace

bool recordVideoAvailable() { return true; }

const char* recordVideoH264Encoder() {
    const AVCodec* codec = h264Encoder();
    return codec ? codec->name : "";
}

bool recordVideoOpen(const char* path, RecordVideoFormat kind, char* error, size_t size) {
    freeAll();
    // The library speaks for itself on standard error; our one line says it all.
    av_log_set_level(AV_LOG_QUIET);
    video.kind = kind;
    snprintf(video.path, sizeof video.path, "%s", path);
    const char* formatName = kind == RECORD_VIDEO_GIF ? "gif" : "mp4";
    // The container is chosen by name, so neither path's extension nor the added ".part" has a say
    // in it.
    int code = avformat_alloc_output_context2(&video.format, nullptr, formatName, nullptr);
    if (code < 0 || !video.format) {
        snprintf(error, size, "this build's FFmpeg libraries cannot write %s files", formatName);
        freeAll();
        return false;
    }
    struct stat info;
    // A missing file counts as a regular one to be. After any other stat error the path is opened
    // directly, and avio_open gives the reason if that fails too.
    video.throughPart = stat(path, &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
    if (video.throughPart && snprintf(video.part, sizeof video.part, "%s.part", path) >= (int)sizeof video.part) {
        snprintf(error, size, "output path too long: '%s'", path);
        freeAll();
        return false;
    }
    // "file:" keeps a name with a colon, or one such as http://..., a local file.
    char url[4300];
    snprintf(url, sizeof url, "file:%s", video.throughPart ? video.part : path);
    code = avio_open(&video.format->pb, url, AVIO_FLAG_WRITE);
    if (code < 0) {
        libavError(error, size, "create", code);
        freeAll();
        return false;
    }
    return true;
}

// Needs an open output whose header is not yet written. The checks on size, seeking and rate come
// before anything is allocated. On failure the output stays open, so the caller still has to end
// it.
bool recordVideoBegin(int width, int height, int64_t fpsNum, int64_t fpsDen, char* error, size_t size) {
    if (!video.format || video.begun) {
        snprintf(error, size, "no video file open");
        return false;
    }
    bool gif = video.kind == RECORD_VIDEO_GIF;
    // 4:2:0 keeps one chroma sample for each 2 x 2 block of pixels, so an odd side would leave
    // half a block.
    if (!gif && (width % 2 || height % 2)) {
        snprintf(error, size, "H.264 video needs an even width and height, not %d x %d; use .y4m or .png", width,
                 height);
        return false;
    }
    // The MP4 muxer goes back to fill in sizes once they are known, which a pipe does not allow.
    if (!gif && !(video.format->pb->seekable & AVIO_SEEKABLE_NORMAL)) {
        snprintf(error, size, "'%s' is not a file an MP4 can be written into (a pipe?); use --out - for a stream",
                 video.path);
        return false;
    }
    // GIF delays are whole hundredths of a second. Multiplying instead of dividing keeps the test
    // exact: 100/1 passes, while 120000/1001 fails because 120000 > 100100.
    if (gif && fpsNum > 100 * fpsDen) {
        snprintf(error, size, "a GIF shows at most 100 frames a second, not %lld/%lld", (long long)fpsNum,
                 (long long)fpsDen);
        return false;
    }
    const AVCodec* codec = gif ? avcodec_find_encoder(AV_CODEC_ID_GIF) : h264Encoder();
    if (!codec) {
        snprintf(error, size, "this build's FFmpeg libraries have no %s encoder", gif ? "GIF" : "H.264");
        return false;
    }
    video.width = width;
    video.height = height;
    video.codec = avcodec_alloc_context3(codec);
    video.frames[0] = av_frame_alloc();
    video.frames[1] = av_frame_alloc();
    video.packet = av_packet_alloc();
    video.stream = avformat_new_stream(video.format, nullptr);
    if (!video.codec || !video.frames[0] || !video.frames[1] || !video.packet || !video.stream) {
        snprintf(error, size, "out of memory for the video encoder");
        return false;
    }
    AVCodecContext* c = video.codec;
    c->width = width;
    c->height = height;
    // The inverse of the frame rate, so a timestamp is simply a frame number. At 30000/1001, frame
    // 30 is shown at 30 * 1001 / 30000 = 1.001 seconds.
    c->time_base = AVRational{(int)fpsDen, (int)fpsNum};
    c->framerate = AVRational{(int)fpsNum, (int)fpsDen};
    c->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    if (!gif) {
        // BT.601 studio range, said in the stream so that players need not guess.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        // These are libx264's own private options; another H.264 encoder keeps its defaults.
        if (strcmp(codec->name, "libx264") == 0) {
            // Dark scenes with fine glowing lines band at the default quality.
            av_opt_set(c->priv_data, "preset", "fast", 0);
            av_opt_set(c->priv_data, "crf", "18", 0);
        }
    }
    // Such containers, MP4 among them, keep the codec's parameter sets in the file header. The
    // flag must be set before avcodec_open2, which produces them.
    if (video.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(c, codec, nullptr);
    if (code < 0) {
        libavError(error, size, "start the encoder for", code);
        return false;
    }
    // Only a request: avformat_write_header may replace it, which is why encode() rescales
    // timestamps.
    video.stream->time_base = c->time_base;
    video.stream->avg_frame_rate = c->framerate;
    // Has to follow avcodec_open2, so that the header data the encoder made is copied to the
    // stream as well.
    code = avcodec_parameters_from_context(video.stream->codecpar, c);
    if (code < 0) {
        libavError(error, size, "start the encoder for", code);
        return false;
    }

    for (AVFrame* frame : video.frames) {
        frame->format = c->pix_fmt;
        frame->width = width;
        frame->height = height;
        code = av_frame_get_buffer(frame, 0);
        if (code < 0) {
            libavError(error, size, "make frames for", code);
            return false;
        }
        // For PAL8, data[1] is the palette. It is the same for every frame, so it is filled once
        // and drawing touches only the indices in data[0].
        if (gif) fillGifPalette((uint32_t*)frame->data[1]);
    }
    if (!gif) {
        // Same size in and out: the scaler only converts colours. 0RGB32 matches a native uint32_t
        // pixel whose top byte is ignored.
        video.scaler = sws_getContext(width, height, AV_PIX_FMT_0RGB32, width, height, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!video.scaler) {
            snprintf(error, size, "cannot convert %d x %d frames to YUV", width, height);
            return false;
        }
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        // Full range in (1), studio range out (0), matching the tags set on the codec: black
        // becomes Y 16 and white Y 235. The last three values leave brightness, contrast and
        // saturation unchanged, 1 << 16 being 1.0 in fixed point.
        sws_setColorspaceDetails(video.scaler, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
    }

    code = avformat_write_header(video.format, nullptr);
    if (code < 0) {
        video.broken = true;
        libavError(error, size, "write", code);
        return false;
    }
    // Set only after the header succeeds, because a trailer may not be written without one; Close
    // and Discard both test it.
    video.begun = true;
    return true;
}

bool recordVideoWriteFrame(const uint32_t* pixels, char* error, size_t size) {
    if (!video.begun || video.broken) {
        snprintf(error, size, "no video file open");
        return false;
    }
    // A frame is writable when nobody else holds a reference to its buffer. If the encoder still
    // keeps the first, the second is used.
    AVFrame* frame = av_frame_is_writable(video.frames[0]) ? video.frames[0] : video.frames[1];
    int code = av_frame_make_writable(frame);  // a copy only if the encoder kept both
    if (code < 0) {
        libavError(error, size, "make frames for", code);
        return false;
    }
    if (video.kind == RECORD_VIDEO_GIF) {
        toGifIndices(pixels, frame, video.width, video.height);
    } else {
        // Glide's rows come from the bottom: read them upwards.
        const uint8_t* source[1] = {(const uint8_t*)(pixels + (size_t)(video.height - 1) * (size_t)video.width)};
        // The negative stride walks back from the last stored row, the top of the screen. At 640 x
        // 480, reading starts at pixel 479 * 640 = 306560 and moves by -2560 bytes a row.
        const int stride[1] = {-video.width * 4};
        sws_scale(video.scaler, source, stride, 0, video.height, frame->data, frame->linesize);
    }
    frame->pts = video.nextPts++;
    return encode(frame, error, size);
}

// Returns true when nothing is open. Once a step has failed, the later ones still release what
// they hold but no longer replace the error text.
bool recordVideoClose(char* error, size_t size) {
    if (!video.format) return true;
    bool ok = true;
    if (video.begun) {
        bool wasBroken = video.broken;
        // encode() may set broken here too, which is why the earlier value was saved: a failed
        // drain has already given its own reason.
        if (!wasBroken) ok = encode(nullptr, error, size);
        // Written even after a failure: some muxers free what they hold only here.
        int code = av_write_trailer(video.format);
        // Output is buffered, so a failed write may show only in the context's error field while
        // the trailer call reports success.
        if (code >= 0 && video.format->pb->error < 0) code = video.format->pb->error;
        if (wasBroken) {
            snprintf(error, size, "cannot write '%s': an earlier write failed", video.path);
            ok = false;
        } else if (ok && code < 0) {
            libavError(error, size, "write", code);
            ok = false;
        }
    }
    // Pushes out the remaining bytes while their failure, a full disk for instance, can still
    // prevent the rename.
    if (ok && video.format->pb) {
        avio_flush(video.format->pb);
        if (video.format->pb->error < 0) {
            libavError(error, size, "write", video.format->pb->error);
            ok = false;
        }
    }
    if (video.format->pb) {
        // Closed before the rename, so that the file is finished when it takes its final name. The
        // pointer becomes null, and freeAll() does not close it again.
        const int closed = avio_closep(&video.format->pb);
        if (ok && closed < 0) {
            libavError(error, size, "write", closed);
            ok = false;
        }
    }
    if (video.throughPart) {
        if (ok && rename(video.part, video.path) != 0) {
            snprintf(error, size, "cannot rename into '%s': %s", video.path, strerror(errno));
            ok = false;
        }
        // Also reached when the rename itself failed. A pipe or device has no part file, so
        // nothing is removed there.
        if (!ok) remove(video.part);
    }
    freeAll();
    return ok;
}

// Reports no errors, since the run has already failed, and does nothing when no output is open.
void recordVideoDiscard() {
    if (!video.format) return;
    // Some muxers (GIF's) free what they hold only in the trailer, which
    // goes to the part file about to be deleted.
    if (video.begun && video.format->pb) av_write_trailer(video.format);
    if (video.format->pb) avio_closep(&video.format->pb);
    if (video.throughPart) remove(video.part);
    freeAll();
}

// Points into the shared state, so the text is gone after Close or Discard. Null for a pipe or
// device as well.
const char* recordVideoPartPath() { return video.format && video.throughPart ? video.part : nullptr; }

#else  // no FFmpeg libraries in this build

bool recordVideoAvailable() { return false; }

const char* recordVideoH264Encoder() { return ""; }

bool recordVideoOpen(const char* path, RecordVideoFormat, char* error, size_t size) {
    snprintf(error, size, "'%s': .mp4 and .gif are not supported in this build; use .y4m or .png", path);
    return false;
}

bool recordVideoBegin(int, int, int64_t, int64_t, char* error, size_t size) {
    snprintf(error, size, "video files are not supported in this build");
    return false;
}

bool recordVideoWriteFrame(const uint32_t*, char* error, size_t size) {
    snprintf(error, size, "video files are not supported in this build");
    return false;
}

// True, because Open never succeeds in this build and so there is nothing left to finish.
bool recordVideoClose(char*, size_t) { return true; }

void recordVideoDiscard() {}

const char* recordVideoPartPath() { return nullptr; }

#endif
