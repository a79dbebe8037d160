/*
 * Replaces the graphics layer's palette and texture calls with recorders, catches debug text
 * through a hook, and builds small asset files byte by byte. A test clears the recorders, writes
 * files into a ScratchDir, runs the loader, then reads the recorded calls and the debug text cut
 * into lines. The recorders are globals shared by every test in the process, so without
 * resetRecorders one test sees what an earlier one left. The builders check nothing, which lets a
 * test make a file whose header disagrees with its data.
 */
#include "tests/assets/asset_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gfx/gfx.h"
#include "platform/debug_output.h"
#include "platform/win32.h"

// Defined above debugOutputRecorder because objects in one file are constructed from top to
// bottom: the hook must not deliver a text before this vector exists.
std::vector<std::string> debugTexts;
std::vector<PaletteCall> paletteCalls;
std::vector<TextureCall> textureCalls;

// Stand-ins for the graphics layer, recording what the catalogue hands it.
void gfxSetPalette(uint16_t slot, const uint32_t* palette) { paletteCalls.push_back({slot, palette}); }
// Square and wide textures go into one list, told apart by the last field, so a test can check the
// order across both kinds of call.
void gfxDefineSquareTexture(uint16_t slot, uint8_t kind, const void* texels) {
    textureCalls.push_back({slot, kind, texels, false});
}
void gfxDefineWideTexture(uint16_t slot, uint8_t kind, const void* texels) {
    textureCalls.push_back({slot, kind, texels, true});
}

namespace {
void recordDebugText(const char* text) { debugTexts.push_back(text); }
// Debug output reaches the recorder through the host layer's hook.
struct DebugOutputRecorder {
    // Runs during static initialisation, before main, so no test has to install the hook.
    DebugOutputRecorder() { debugOutputSetHook(recordDebugText); }
} debugOutputRecorder;
}  // namespace

std::string debugOutput() {
    std::string all;
    for (const std::string& text : debugTexts) {
        all += text;
    }
    return all;
}

// Joins the texts first, so a line sent in several pieces comes out whole. "a\n\nb" gives "a", ""
// and "b"; a final line end adds no empty line.
std::vector<std::string> debugLines() {
    std::vector<std::string> lines;
    const std::string all = debugOutput();
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> debugLinesAfter(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : debugLines()) {
        // A line shorter than prefix compares unequal, so it is skipped without a length check.
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

void resetRecorders() {
    debugTexts.clear();
    paletteCalls.clear();
    textureCalls.clear();
}

ScratchDir::ScratchDir() {
    // mkdtemp writes the chosen name over the Xs, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/veltrane-assets-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        std::abort();
    }
    path = name;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload doesn't throw on a failed removal; an exception leaving a destructor
    // would end the program.
    std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
}

Bytes readFile(const std::string& path) {
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    // An int, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::getc(file)) != EOF) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(file);
    return bytes;
}

// Low byte first: 0x0180 is stored as 80 01. The vector must already reach at + 1, since [] does
// not grow it.
void putWord(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putInt32(Bytes& bytes, size_t at, int32_t value) {
    // Shifting the unsigned copy keeps the bit pattern of negative values: -2 is stored as FE FF
    // FF FF.
    uint32_t word = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

// yMax is inclusive, so 0 and 127 mean 128 rows. data is appended as given: the caller does the
// run encoding.
Bytes pcxFile(uint16_t yMin, uint16_t yMax, uint8_t planes, uint16_t bytesPerLine, const Bytes& data) {
    Bytes file(128, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    putWord(file, 6, yMin);
    putWord(file, 10, yMax);
    file[65] = planes;
    putWord(file, 66, bytesPerLine);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Adds 769 bytes. Call it last, because the marker is looked for 769 bytes before the end of the
// file.
void appendPcxPalette(Bytes& file, const uint8_t (&rgb)[256][3]) {
    file.push_back(12);
    for (const auto& colour : rgb) {
        file.insert(file.end(), colour, colour + 3);
    }
}

Bytes tgaFile(uint16_t width, uint16_t height, const Bytes& data) {
    Bytes file(18, 0);
    file[2] = 2;
    putWord(file, 12, width);
    putWord(file, 14, height);
    file[16] = 24;
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// triangles is written independently of records.size(), so a header can promise more than the file
// holds.
Bytes meshFile(uint32_t firstWord, int32_t triangles, const std::vector<MeshVertex>& records) {
    Bytes file(8, 0);
    putInt32(file, 0, static_cast<int32_t>(firstWord));
    putInt32(file, 4, triangles);
    size_t at = file.size();
    file.resize(at + records.size() * sizeof(MeshVertex));
    // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
    if (!records.empty()) {
        std::memcpy(file.data() + at, records.data(), records.size() * sizeof(MeshVertex));
    }
    return file;
}
