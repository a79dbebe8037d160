/*
 * Computes SHA-256 over data fed in pieces, and uses it to fingerprint a frame's colour and alpha
 * separately. The order is sha256Init, any number of sha256Update calls, then sha256Final;
 * compress folds each full 64-byte block into the state while the remainder waits in the context.
 * recordHashFrame repacks one row at a time into buffers shared by the whole file, which
 * recordHashInit must first make for the same width. Because of that sharing, two frames cannot be
 * hashed at the same time.
 */
#include "tools/record/record_hash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must stay within 1 to 31: with 0 the left shift would be by 32, which is undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(uint32_t state[8], const uint8_t* block) {
    uint32_t w[64];
    // Words are assembled high byte first, so the result does not depend on the host's byte order.
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 | (uint32_t)block[4 * i + 2] << 8 |
               (uint32_t)block[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + roundConstants[i] + w[i];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state instead of replacing it chains each block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

uint8_t* rgbRow = nullptr;
uint8_t* alphaRow = nullptr;
int rowWidth = 0;

}  // namespace

void sha256Init(Sha256* s) {
    static const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(s->state, initial, sizeof initial);
    s->length = 0;
    s->used = 0;
}

// Leaves fewer than 64 bytes waiting, which sha256Final relies on for its marker byte. With 60
// waiting and 70 fed, 4 complete the block, 64 are compressed straight from the input and 2 are
// kept.
void sha256Update(Sha256* s, const void* data, size_t size) {
    const uint8_t* p = (const uint8_t*)data;
    s->length += size;
    if (s->used > 0) {
        size_t take = 64 - s->used < size ? 64 - s->used : size;
        memcpy(s->block + s->used, p, take);
        s->used += take;
        p += take;
        size -= take;
        // The input is used up here; falling through would compress a partly filled block.
        if (s->used < 64) return;
        compress(s->state, s->block);
        s->used = 0;
    }
    for (; size >= 64; p += 64, size -= 64) compress(s->state, p);
    memcpy(s->block, p, size);
    s->used = size;
}

void sha256Final(Sha256* s, uint8_t digest[32]) {
    const uint64_t bits = s->length * 8;
    s->block[s->used++] = 0x80;
    // The bit count needs the last 8 bytes. A 55-byte message gives used = 56 and fits in one
    // block; 56 bytes give 57, so this block is zero-filled and compressed, and the count goes
    // into another.
    if (s->used > 56) {
        memset(s->block + s->used, 0, 64 - s->used);
        compress(s->state, s->block);
        s->used = 0;
    }
    memset(s->block + s->used, 0, 56 - s->used);
    for (int i = 0; i < 8; ++i) s->block[56 + i] = (uint8_t)(bits >> (56 - 8 * i));
    compress(s->state, s->block);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) digest[4 * i + k] = (uint8_t)(s->state[i] >> (24 - 8 * k));
}

void sha256Hex(const uint8_t digest[32], char hex[65]) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    hex[64] = 0;
}

bool recordHashInit(int width, char* error, size_t size) {
    // Releases the buffers of an earlier call, so that initialising again does not leak them.
    recordHashFree();
    rgbRow = (uint8_t*)malloc((size_t)width * 3);
    alphaRow = (uint8_t*)malloc((size_t)width);
    if (width <= 0 || !rgbRow || !alphaRow) {
        recordHashFree();
        snprintf(error, size, "out of memory for hashing frames %d pixels wide", width);
        return false;
    }
    rowWidth = width;
    return true;
}

void recordHashFree() {
    // free accepts null, so this may run twice or before any buffers exist.
    free(rgbRow);
    free(alphaRow);
    rgbRow = alphaRow = nullptr;
    rowWidth = 0;
}

bool recordHashFrame(const uint32_t* pixels, int width, int height, char rgbHex[65], char alphaHex[65]) {
    if (width != rowWidth || height <= 0) return false;
    Sha256 rgb, alpha;
    sha256Init(&rgb);
    sha256Init(&alpha);
    for (int y = height - 1; y >= 0; --y) {  // Glide rows come from the bottom
        const uint32_t* row = pixels + (size_t)y * (size_t)width;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            // A pixel 0x80102030 puts 10 20 30 (hex) here and 80 in the alpha row.
            rgbRow[3 * x] = (uint8_t)(p >> 16);
            rgbRow[3 * x + 1] = (uint8_t)(p >> 8);
            rgbRow[3 * x + 2] = (uint8_t)p;
            alphaRow[x] = (uint8_t)(p >> 24);
        }
        sha256Update(&rgb, rgbRow, (size_t)width * 3);
        sha256Update(&alpha, alphaRow, (size_t)width);
    }
    uint8_t digest[32];
    sha256Final(&rgb, digest);
    // Must come before the next sha256Final, which overwrites digest.
    sha256Hex(digest, rgbHex);
    sha256Final(&alpha, digest);
    sha256Hex(digest, alphaHex);
    return true;
}
