// Frame writers of veltrane-record. A frame arrives as Glide's linear frame
// buffer reads it: 0xAARRGGBB pixels, rows from the bottom of the screen.
//
// Every write is checked. A failure returns false with a one-line reason in
// the error text; what was written before stays valid: a PNG file appears
// under its name only once complete, and a YUV4MPEG2 stream is cut back to
// its last whole frame.
#pragma once

#include <cstddef>
#include <cstdint>

// Buffers are made once per run, by recordWriterInit; nothing is allocated
// per frame by these writers (libpng keeps its own small allocations).
bool recordWriterInit(int width, int height, char* error, size_t errorSize);
void recordWriterFree();

// 8-bit RGB PNG at path, through path + ".part" and a rename.
bool recordWritePng(const char* path, const uint32_t* pixels, char* error, size_t errorSize);

// YUV4MPEG2: 4:2:0 with JPEG chroma siting (each chroma sample is the mean of
// a 2 x 2 block), BT.601 limited range (Y 16 to 235, Cb and Cr 16 to 240),
// which is what players assume for YUV video.
// Open makes the file (or takes standard output for "-") once, before the
// frame size is known, so a FIFO is opened only once; Begin writes the header.
bool recordY4mOpen(const char* path, char* error, size_t errorSize);
bool recordY4mBegin(int64_t fpsNum, int64_t fpsDen, char* error, size_t errorSize);
bool recordY4mWriteFrame(const uint32_t* pixels, char* error, size_t errorSize);
bool recordY4mClose(char* error, size_t errorSize);

// Bytes of one "FRAME\n" record for a width x height stream.
int64_t recordY4mFrameBytes(int width, int height);

// Creates the folders above path (mkdir -p of its parent); false with a
// reason when one cannot be made.
bool recordMakeParents(const char* path, char* error, size_t errorSize);
