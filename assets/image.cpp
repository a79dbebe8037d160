// 8-bit PCX and uncompressed 24-bit TGA readers. Only the header fields
// needed for the pixel count are read; files are taken as they come, and
// nothing is ever written past the caller's capacity.
#include <climits>
#include <cstring>

#include "assets/data_file.h"
#include "assets/image.h"

namespace {

uint32_t readWord(const unsigned char* bytes) { return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8; }

// The bytes the header announces, or 0 when Ymax is below Ymin (such a
// header describes no rows, so nothing is decoded).
uint64_t pcxDecodedSize(const unsigned char* header) {
    uint32_t yMin = readWord(header + 6);
    uint32_t yMax = readWord(header + 10);
    uint32_t planes = header[65];
    uint32_t bytesPerLine = readWord(header + 66);
    if (yMax < yMin) {
        return 0;
    }
    return static_cast<uint64_t>(yMax - yMin + 1) * planes * bytesPerLine;
}

}  // namespace

int pcxReadRun(uint8_t& value, uint8_t& count, FILE* stream) {
    count = 1;
    int b = std::getc(stream);
    if (b == EOF) {
        return -1;
    }
    if ((b & 0xC0) == 0xC0) {
        count = static_cast<uint8_t>(b & 0x3F);
        b = std::getc(stream);
        if (b == EOF) {
            return -1;
        }
    }
    value = static_cast<uint8_t>(b);
    return 0;
}

bool pcxReadPixels(const char* path, uint8_t* pixels, uint32_t capacity) {
    DataFile file = dataFileOpen(path);
    if (file.stream == nullptr) {
        dataFileReport("image", path, file.problem);
        return false;
    }
    char problem[96];
    unsigned char header[128] = {};
    if (std::fread(header, 1, sizeof header, file.stream) == sizeof header) {
        uint64_t size = pcxDecodedSize(header);
        uint64_t written = 0;
        uint8_t value = 0;
        uint8_t count = 0;
        // A run is written whole even past the decoded size, but never past
        // the buffer: the last run is cut at the capacity.
        while (written < size && written < capacity && pcxReadRun(value, count, file.stream) == 0) {
            uint64_t room = capacity - written;
            uint64_t n = count < room ? count : room;
            std::memset(pixels + written, value, static_cast<size_t>(n));
            written += n;
        }
        if (written < size && written < capacity) {
            dataFileReport("image", path, dataFileTooShort(problem, "its pixels", file.size));
        }
    } else {
        dataFileReport("image", path, dataFileTooShort(problem, "its header", file.size));
    }
    dataFileClose(file);
    return true;
}

bool pcxReadPalette(const char* path, uint32_t* palette) {
    DataFile file = dataFileOpen(path);
    if (file.stream == nullptr) {
        dataFileReport("image", path, file.problem);
        return false;
    }
    // A file shorter than the marker and the 768 palette bytes has no
    // palette position; the palette is left as it was.
    const uint64_t size = file.size;
    bool read = false;
    if (size >= 769 && size - 769 <= LONG_MAX && std::fseek(file.stream, static_cast<long>(size - 769), SEEK_SET) == 0 &&
        std::getc(file.stream) == 12) {
        unsigned char colours[768];
        if (std::fread(colours, 1, sizeof colours, file.stream) == sizeof colours) {
            for (int i = 0; i < 256; ++i) {
                const unsigned char* rgb = colours + 3 * i;
                palette[i] = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
            }
            read = true;
        }
    }
    if (!read) {
        dataFileLine("PCX file has no palette marker, palette left as it was: ", path);
    }
    dataFileClose(file);
    return true;
}

bool tgaReadPixels(const char* path, uint8_t* pixels, uint32_t capacity) {
    DataFile file = dataFileOpen(path);
    if (file.stream == nullptr) {
        dataFileReport("image", path, file.problem);
        return false;
    }
    char problem[96];
    unsigned char header[18] = {};
    size_t headerBytes = std::fread(header, 1, sizeof header, file.stream);
    uint32_t n = readWord(header + 12) * readWord(header + 14);
    if (headerBytes < sizeof header) {
        n = 0;  // no header, no pixel count
        dataFileReport("image", path, dataFileTooShort(problem, "its header", file.size));
    }
    if (n > capacity) {
        n = capacity;
    }
    uint32_t i = 0;
    for (; i < n; ++i) {
        int b = std::getc(file.stream);
        std::getc(file.stream);
        std::getc(file.stream);
        if (b == EOF) {
            break;
        }
        pixels[i] = static_cast<uint8_t>(b);
    }
    // Past the end of the data every pixel is the low byte of EOF, 255.
    if (i < n) {
        std::memset(pixels + i, 0xFF, n - i);
    }
    if (file.size < sizeof header + 3ull * n && headerBytes == sizeof header) {
        dataFileReport("image", path, dataFileTooShort(problem, "its pixels", file.size));
    }
    dataFileClose(file);
    return true;
}
