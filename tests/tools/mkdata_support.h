// Runs veltrane-mkdata and reads its files back with decoders of our own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1;
    std::string errorOutput;
    std::string output;
};

// A fresh folder under the system's temporary folder, removed by the caller.
std::filesystem::path mkdataTempFolder(const char* tag);
// Runs the generator with the given arguments (each quoted for the shell),
// in workingFolder when one is given.
ToolRun mkdataRun(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder = {});
// The folder of one generator run shared by the tests of this program.
const std::filesystem::path& mkdataOutput();

std::vector<uint8_t> mkdataReadBytes(const std::filesystem::path& path);

struct PcxImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
};
// Strict decoder: every header field as the saver's files are written, runs
// that stop at each row's end, data ending at the palette marker. False with
// the first fault in error.
bool mkdataDecodePcx(const std::vector<uint8_t>& bytes, PcxImage& image, std::string& error);

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
// Uncompressed 24-bit, top-left origin, B = G = R.
bool mkdataDecodeGreyTga(const std::vector<uint8_t>& bytes, GreyImage& image, std::string& error);

struct MshVertex {
    float u, v, x, y, z;
};
bool mkdataDecodeMesh(const std::vector<uint8_t>& bytes, std::vector<MshVertex>& vertices, std::string& error);

// Loads one generated file; fails the calling test on a decoding fault.
PcxImage mkdataPcx(const char* name);
GreyImage mkdataTga(const char* name);
std::vector<MshVertex> mkdataMesh(const char* name);
