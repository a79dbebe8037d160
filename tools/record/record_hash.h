// SHA-256 (FIPS 180-4) and the frame hashes of veltrane-record --hash.
//
// A frame's hashes are the SHA-256 of its RGB bytes (rows from the top of the
// picture, left to right, three bytes R, G, B per pixel, no padding) and of
// its alpha bytes (one byte per pixel, same order). The RGB bytes are those
// of an opaque browser canvas's getImageData without its alpha bytes, so
// other builds and other programs compare pictures without any image file.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha256 {
    uint32_t state[8];
    uint64_t length;  // bytes fed so far
    uint8_t block[64];
    size_t used;      // bytes waiting in block
};

void sha256Init(Sha256* s);
void sha256Update(Sha256* s, const void* data, size_t size);
// Writes the 32-byte digest; s must be initialised again before more use.
void sha256Final(Sha256* s, uint8_t digest[32]);
// 64 lowercase hex digits and a terminating zero.
void sha256Hex(const uint8_t digest[32], char hex[65]);

// Row buffers for width-pixel frames, made once per run.
bool recordHashInit(int width, char* error, size_t errorSize);
void recordHashFree();

// The RGB and alpha digests, as hex, of a width x height frame of 0xAARRGGBB
// pixels whose rows come from the bottom, as Glide's frame buffer reads them;
// false when the row buffers are not made for this width.
bool recordHashFrame(const uint32_t* pixels, int width, int height, char rgbHex[65], char alphaHex[65]);
