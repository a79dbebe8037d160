// A PNG encoder without libpng, for a toolchain that has none (the Windows
// cross build): 8-bit RGB, no filter, deflate's stored blocks. Larger files
// than libpng's, the same pixels.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes width x height pixels (0xAARRGGBB, rows from the bottom) to file.
// row must hold width * 3 bytes. False on a failed write, *writeErrno set.
bool recordPngPlainWrite(std::FILE* file, const uint32_t* pixels, int width, int height, uint8_t* row,
                         int* writeErrno);
