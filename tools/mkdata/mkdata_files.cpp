/*
 * Turns images, grey bytes and mesh vertices into complete file contents in memory, and writes
 * such contents to disk as a separate step. The encoders build their headers byte by byte, low
 * byte first, so the output does not depend on the byte order of the machine. They do not check
 * their input: pixel, palette and grey counts have to match the given dimensions already. Only the
 * disk step can report an error.
 */
#include "tools/mkdata/mkdata_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void putU16(std::vector<uint8_t>& out, size_t offset, unsigned value)
{
    out[offset] = static_cast<uint8_t>(value & 255);
    out[offset + 1] = static_cast<uint8_t>((value >> 8) & 255);
}

void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 255));
    }
}

void appendFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendU32(out, bits);
}

// First header word of our .msh files: "VMSH" read as a little-endian word.
constexpr uint32_t meshMagic = 0x48534D56u;
constexpr unsigned pcxDpi = 72;

}  // namespace

std::vector<uint8_t> fileEncodePcx(const IndexedImage& image)
{
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;  // ZSoft
    out[1] = 5;   // version with a 256-colour palette
    out[2] = 1;   // RLE
    out[3] = 8;   // bits per pixel and plane
    putU16(out, 4, 0);
    putU16(out, 6, 0);
    // PCX stores the last column and row, not the size: a 128-pixel side is written as 127.
    putU16(out, 8, static_cast<unsigned>(image.width - 1));
    putU16(out, 10, static_cast<unsigned>(image.height - 1));
    putU16(out, 12, pcxDpi);
    putU16(out, 14, pcxDpi);
    out[65] = 1;  // planes
    putU16(out, 66, static_cast<unsigned>(image.width));
    putU16(out, 68, 1);  // colour palette
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
        int x = 0;
        while (x < image.width) {
            int run = 1;
            // The count has only the six low bits of its byte, hence the limit of 63. Five pixels
            // of value 7 become C5 07. A single 7 stays one byte, but a single C8 needs C1 C8, as
            // a reader would take a bare C8 for a count.
            while (x + run < image.width && run < 63 && row[x + run] == row[x]) {
                ++run;
            }
            if (run > 1 || row[x] >= 0xC0) {
                out.push_back(static_cast<uint8_t>(0xC0 | run));
            }
            out.push_back(row[x]);
            x += run;
        }
    }
    out.push_back(0x0C);
    out.insert(out.end(), image.palette.begin(), image.palette.end());
    return out;
}

std::vector<uint8_t> fileEncodeGreyTga(int width, int height, const std::vector<uint8_t>& grey)
{
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    putU16(out, 12, static_cast<unsigned>(width));
    putU16(out, 14, static_cast<unsigned>(height));
    out[16] = 24;
    out[17] = 0x20;  // top-left origin: the saver takes the first row as the top
    out.reserve(out.size() + grey.size() * 3);
    for (uint8_t g : grey) {
        out.push_back(g);
        out.push_back(g);
        out.push_back(g);
    }
    return out;
}

std::vector<uint8_t> fileEncodeMesh(const std::vector<MeshVertex>& vertices)
{
    std::vector<uint8_t> out;
    out.reserve(8 + vertices.size() * sizeof(MeshVertex));
    appendU32(out, meshMagic);
    // Three consecutive vertices form one triangle, so the vertex count must be a multiple of
    // three; otherwise the header counts fewer triangles than the records hold.
    appendU32(out, static_cast<uint32_t>(vertices.size() / 3));
    for (const MeshVertex& v : vertices) {
        appendFloat(out, v.u);
        appendFloat(out, v.v);
        appendFloat(out, v.x);
        appendFloat(out, v.y);
        appendFloat(out, v.z);
    }
    return out;
}

bool fileWrite(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // fclose flushes what is still buffered, so a full disk may show up only here. Its result
    // counts as much as that of fwrite, and a partial file is removed.
    const bool closed = std::fclose(file) == 0;
    if (written != bytes.size() || !closed) {
        error = "cannot write " + path;
        std::remove(path.c_str());
        return false;
    }
    return true;
}
