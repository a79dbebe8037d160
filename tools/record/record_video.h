// Video files of veltrane-record: H.264 in MP4 and animated GIF, encoded and
// written by FFmpeg's libraries. A frame arrives as for the other writers:
// 0xAARRGGBB pixels, rows from the bottom of the screen.
//
// Builds without those libraries keep the same functions; Open then fails
// with "not supported in this build".
#pragma once

#include <cstddef>
#include <cstdint>

enum RecordVideoFormat : int32_t { RECORD_VIDEO_MP4 = 0, RECORD_VIDEO_GIF = 1 };

// Whether this build writes video files.
bool recordVideoAvailable();

// Creates the file, once, before the frame size is known. A regular file
// (or a new one) is written as path.part beside it and takes path's place
// only when recordVideoClose succeeds; whatever was at path stays until then.
bool recordVideoOpen(const char* path, RecordVideoFormat format, char* error, size_t errorSize);
// Starts the encoder for width x height frames shown fpsNum / fpsDen times a
// second, and writes the file's header. Every buffer of the run is made here.
bool recordVideoBegin(int width, int height, int64_t fpsNum, int64_t fpsDen, char* error, size_t errorSize);
bool recordVideoWriteFrame(const uint32_t* pixels, char* error, size_t errorSize);
// Drains the encoder and writes the trailer, so that the file plays; then
// frees everything. After a failed write it only closes the file.
bool recordVideoClose(char* error, size_t errorSize);
// After a failure elsewhere in the run: closes the file and deletes the part
// file, leaving what was at the path as it was.
void recordVideoDiscard();
// The part file being written, or null; read by a signal handler that ends
// the run at once.
const char* recordVideoPartPath();

// The H.264 encoder this build uses, for messages and tests ("" when none).
const char* recordVideoH264Encoder();
