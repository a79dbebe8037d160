/*
 * Writes a whole RGB image as a PNG in one forward pass, with no compression and no seeking back.
 * Each chunk runs through chunkBegin, put and chunkEnd, which keep the CRC in the sink, while
 * pixel data also goes through putData for the zlib checksum. A failed write only clears the
 * sink's ok flag, so later steps run without output and the result is reported once at the end.
 * The file is neither flushed nor closed here.
 */
#include "tools/record/record_png_plain.h"

#include <cerrno>

namespace {

uint32_t crcTable[256];

void crcInit() {
    // Entry 0 is zero even in a filled table, so entry 1 is the one that tells.
    if (crcTable[1] != 0) return;
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

struct PlainSink {
    std::FILE* file;
    uint32_t crc;  // of the chunk being written, before the final inversion
    uint32_t adlerA, adlerB;
    bool ok;
};

void put(PlainSink& sink, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) sink.crc = crcTable[(sink.crc ^ data[i]) & 0xFF] ^ (sink.crc >> 8);
    if (sink.ok && std::fwrite(data, 1, length, sink.file) != length) sink.ok = false;
}

// Adler-32 covers only the uncompressed bytes, so the zlib header and block headers go through put
// instead.
void putData(PlainSink& sink, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        sink.adlerA = (sink.adlerA + data[i]) % 65521u;
        sink.adlerB = (sink.adlerB + sink.adlerA) % 65521u;
    }
    put(sink, data, length);
}

void put32(PlainSink& sink, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    put(sink, bytes, 4);
}

void chunkBegin(PlainSink& sink, uint32_t length, const char* type) {
    put32(sink, length);  // the length is outside the CRC
    sink.crc = 0xFFFFFFFFu;
    put(sink, reinterpret_cast<const uint8_t*>(type), 4);
}

// The CRC is passed by value before put32 runs it over its own four bytes.
void chunkEnd(PlainSink& sink) { put32(sink, sink.crc ^ 0xFFFFFFFFu); }

}  // namespace

bool recordPngPlainWrite(std::FILE* file, const uint32_t* pixels, int width, int height, uint8_t* row,
                         int* writeErrno) {
    crcInit();
    PlainSink sink{file, 0, 1, 0, true};
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    sink.ok = std::fwrite(signature, 1, 8, file) == 8;

    chunkBegin(sink, 13, "IHDR");
    put32(sink, uint32_t(width));
    put32(sink, uint32_t(height));
    const uint8_t header[5] = {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter method, no interlace
    put(sink, header, 5);
    chunkEnd(sink);

    // One stored block per row (a row of up to 8192 pixels fits in one):
    // its filter byte 0, then the pixels.
    const uint32_t rowBytes = 1 + uint32_t(width) * 3;
    // The length comes before the data, so it is computed: 640 x 480 gives rows of 1921 bytes and
    // 2 + 480 * 1926 + 4 = 924486.
    chunkBegin(sink, 2 + uint32_t(height) * (5 + rowBytes) + 4, "IDAT");
    const uint8_t zlibHeader[2] = {0x78, 0x01};
    put(sink, zlibHeader, 2);
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t last = y == 0 ? 1 : 0;
        // Length and its complement go low byte first, unlike PNG's own numbers: 1921 is 0x0781,
        // stored as 81 07 7E F8.
        const uint8_t block[5] = {last, uint8_t(rowBytes), uint8_t(rowBytes >> 8), uint8_t(~rowBytes),
                                  uint8_t(~rowBytes >> 8)};
        put(sink, block, 5);
        const uint32_t* source = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(source[x] >> 16);
            row[3 * x + 1] = uint8_t(source[x] >> 8);
            row[3 * x + 2] = uint8_t(source[x]);
        }
        const uint8_t filter = 0;
        putData(sink, &filter, 1);
        putData(sink, row, size_t(width) * 3);
    }
    put32(sink, (sink.adlerB << 16) | sink.adlerA);
    chunkEnd(sink);

    chunkBegin(sink, 0, "IEND");
    chunkEnd(sink);
    if (!sink.ok && writeErrno != nullptr) *writeErrno = errno ? errno : EIO;
    return sink.ok;
}
