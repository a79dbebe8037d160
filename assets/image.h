// Readers for the 8-bit PCX and uncompressed 24-bit TGA files.
#pragma once

#include <cstdint>
#include <cstdio>

// Each reader writes at most `capacity` bytes (palette: 256 entries) and
// reports a file it cannot read, or that is too short, on the debug output;
// false means the file could not be opened.
int pcxReadRun(uint8_t& value, uint8_t& count, FILE* stream);
bool pcxReadPixels(const char* path, uint8_t* pixels, uint32_t capacity);
bool pcxReadPalette(const char* path, uint32_t* palette);
bool tgaReadPixels(const char* path, uint8_t* pixels, uint32_t capacity);
