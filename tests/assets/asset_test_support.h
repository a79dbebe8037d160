// Shared by the asset tests: a scratch folder, file builders for the three
// formats, and what the stand-ins for the debugger output and the graphics
// layer recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/mesh.h"

typedef std::vector<uint8_t> Bytes;

// Every OutputDebugStringA text, in order, and their concatenation.
extern std::vector<std::string> debugTexts;
std::string debugOutput();
// The debug output cut into lines, without their line ends.
std::vector<std::string> debugLines();
// The lines that begin with prefix, prefix removed.
std::vector<std::string> debugLinesAfter(const std::string& prefix);

struct PaletteCall {
    uint16_t slot;
    const uint32_t* palette;
};
struct TextureCall {
    uint16_t slot;
    uint8_t kind;
    const void* texels;
    bool wide;
};
extern std::vector<PaletteCall> paletteCalls;
extern std::vector<TextureCall> textureCalls;

void resetRecorders();

// A fresh folder under /tmp, removed with everything in it on destruction.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

void putWord(Bytes& bytes, size_t at, uint16_t value);
void putInt32(Bytes& bytes, size_t at, int32_t value);

// A 128-byte PCX header with the fields the reader uses, then the data.
Bytes pcxFile(uint16_t yMin, uint16_t yMax, uint8_t planes, uint16_t bytesPerLine, const Bytes& data);
// Appends the marker 12 and 256 triples.
void appendPcxPalette(Bytes& file, const uint8_t (&rgb)[256][3]);
// An 18-byte TGA header for width x height, then the data as given.
Bytes tgaFile(uint16_t width, uint16_t height, const Bytes& data);
// A .msh file: header word, triangle count, then the records.
Bytes meshFile(uint32_t firstWord, int32_t triangles, const std::vector<MeshVertex>& records);
