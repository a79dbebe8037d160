// Encoders for the three file formats the saver reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "tools/mkdata/mkdata_image.h"

// 8-bit ZSoft PCX, version 5, RLE with runs ending at each row, then the
// 0x0C marker and the 768-byte palette.
std::vector<uint8_t> fileEncodePcx(const IndexedImage& image);
// Uncompressed 24-bit TGA, top-left origin, each grey byte as B = G = R.
std::vector<uint8_t> fileEncodeGreyTga(int width, int height, const std::vector<uint8_t>& grey);
// .msh: header word, triangle count, then the records.
std::vector<uint8_t> fileEncodeMesh(const std::vector<MeshVertex>& vertices);

// Writes bytes to path; false with the reason in error.
bool fileWrite(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
