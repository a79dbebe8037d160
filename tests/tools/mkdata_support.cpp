/*
 * Starts the MKDATA_TOOL program through the shell, captures its exit code and both output
 * streams, and decodes the PCX, TGA and mesh files it writes. The first call of mkdataOutput runs
 * the tool into a temporary folder, which later calls reuse until the program ends. mkdataPcx,
 * mkdataTga and mkdataMesh take a file name in that folder, read the bytes whole and hand them to
 * the matching decoder. The decoders touch no files and report through a bool and an error text;
 * the loaders turn a false into a test failure.
 */
#include "mkdata_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Little-endian: the bytes 34 12 give 0x1234. The offset is not checked, so callers compare the
// size with the header length first.
unsigned u16(const std::vector<uint8_t>& b, size_t offset)
{
    return b[offset] | (b[offset + 1] << 8);
}

uint32_t u32(const std::vector<uint8_t>& b, size_t offset)
{
    // Each byte is widened before its shift; a plain uint8_t would be promoted to int, which
    // cannot hold a top byte of 0x80 or more shifted by 24.
    return uint32_t{b[offset]} | (uint32_t{b[offset + 1]} << 8) | (uint32_t{b[offset + 2]} << 16) |
           (uint32_t{b[offset + 3]} << 24);
}

// Within single quotes the shell takes every character literally but the quote itself, so a quote
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text
// becomes '', which still counts as an argument.
std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

struct SharedOutput {
    std::filesystem::path folder;
    ~SharedOutput()
    {
        if (!folder.empty()) {
            // The error_code overload keeps a failed removal from throwing out of a destructor at
            // program exit.
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
};

}  // namespace

std::filesystem::path mkdataTempFolder(const char* tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("mkdata-") + tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X in place, so it needs a writable copy that ends in a null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
        return {};
    }
    return buffer.data();
}

ToolRun mkdataRun(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder)
{
    const std::filesystem::path log = mkdataTempFolder("log") / "stderr.txt";
    const std::filesystem::path out = log.parent_path() / "stdout.txt";
    // With && a failed cd stops the command before the tool starts, and the exit code is then the
    // shell's.
    std::string command = workingFolder.empty() ? "" : "cd " + shellQuote(workingFolder.string()) + " && ";
    command += shellQuote(MKDATA_TOOL);
    for (const std::string& a : arguments) {
        command += " " + shellQuote(a);
    }
    command += " >" + shellQuote(out.string()) + " 2>" + shellQuote(log.string());
    ToolRun run;
    const int status = std::system(command.c_str());
    // -1 stands for a shell that did not exit normally, so it cannot be confused with an exit
    // code, which is 0 to 255.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> text = mkdataReadBytes(log);
    run.errorOutput.assign(text.begin(), text.end());
    const std::vector<uint8_t> printed = mkdataReadBytes(out);
    run.output.assign(printed.begin(), printed.end());
    std::error_code ec;
    std::filesystem::remove_all(log.parent_path(), ec);
    return run;
}

const std::filesystem::path& mkdataOutput()
{
    static SharedOutput shared;
    // The folder is set before the run is checked, so a failing run is reported once, in the test
    // that called first, and is not repeated by later tests.
    if (shared.folder.empty()) {
        shared.folder = mkdataTempFolder("out");
        const ToolRun run = mkdataRun({shared.folder.string()});
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    }
    return shared.folder;
}

std::vector<uint8_t> mkdataReadBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty vector, which all three decoders refuse as too
    // short.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool mkdataDecodePcx(const std::vector<uint8_t>& b, PcxImage& image, std::string& error)
{
    // 128 header bytes, the marker and 768 palette bytes make 897. Past this check the header
    // reads stay in bounds and marker is at least 128.
    if (b.size() < 128 + 769) {
        error = "shorter than a header and a palette";
        return false;
    }
    struct Field {
        const char* name;
        unsigned actual;
        bool ok;
    };
    // The header stores the last column and row, not the size: 319 means a width of 320.
    const unsigned width = u16(b, 8) + 1;
    const unsigned height = u16(b, 10) + 1;
    const Field fields[] = {
        {"manufacturer", b[0], b[0] == 10},
        {"version", b[1], b[1] == 5},
        {"encoding", b[2], b[2] == 1},
        {"bits per pixel", b[3], b[3] == 8},
        {"Xmin", u16(b, 4), u16(b, 4) == 0},
        {"Ymin", u16(b, 6), u16(b, 6) == 0},
        {"horizontal DPI", u16(b, 12), u16(b, 12) >= 72 && u16(b, 12) <= 300},
        {"vertical DPI", u16(b, 14), u16(b, 14) >= 72 && u16(b, 14) <= 300},
        {"reserved", b[64], b[64] == 0},
        {"planes", b[65], b[65] == 1},
        {"bytes per line", u16(b, 66), u16(b, 66) == width},
        {"palette info", u16(b, 68), u16(b, 68) == 1},
    };
    for (const Field& f : fields) {
        if (!f.ok) {
            error = std::string("header field ") + f.name + " is " + std::to_string(f.actual);
            return false;
        }
    }
    const size_t marker = b.size() - 769;
    if (b[marker] != 12) {
        error = "no palette marker 12 at size - 769";
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.clear();
    size_t pos = 128;
    for (unsigned row = 0; row < height; ++row) {
        unsigned filled = 0;
        while (filled < width) {
            if (pos >= marker) {
                error = "data end in row " + std::to_string(row);
                return false;
            }
            unsigned count = 1;
            uint8_t value = b[pos++];
            // Two set top bits mark a run whose length is in the low six bits: C5 07 is five
            // pixels of value 7. A pixel value of 0xC0 or more therefore has to be written as a
            // run, if only of length 1.
            if ((value & 0xC0) == 0xC0) {
                count = value & 0x3F;
                if (pos >= marker) {
                    error = "count byte without value";
                    return false;
                }
                value = b[pos++];
            }
            if (count == 0 || filled + count > width) {
                error = "a run of " + std::to_string(count) + " crosses the end of row " + std::to_string(row);
                return false;
            }
            image.pixels.insert(image.pixels.end(), count, value);
            filled += count;
        }
    }
    // Both reads above stop at marker, so pos cannot have passed it and the subtraction does not
    // wrap.
    if (pos != marker) {
        error = std::to_string(marker - pos) + " bytes between the pixels and the palette marker";
        return false;
    }
    std::copy(b.begin() + static_cast<long>(marker) + 1, b.end(), image.palette.begin());
    return true;
}

bool mkdataDecodeGreyTga(const std::vector<uint8_t>& b, GreyImage& image, std::string& error)
{
    if (b.size() < 18) {
        error = "shorter than the header";
        return false;
    }
    const bool header = b[0] == 0 && b[1] == 0 && b[2] == 2 && u16(b, 3) == 0 && u16(b, 5) == 0 && b[7] == 0 &&
                        u16(b, 8) == 0 && u16(b, 10) == 0 && b[16] == 24 && b[17] == 0x20;
    if (!header) {
        error = "header is not uncompressed 24-bit top-left without ID or colour map";
        return false;
    }
    image.width = static_cast<int>(u16(b, 12));
    image.height = static_cast<int>(u16(b, 14));
    const size_t n = static_cast<size_t>(image.width) * image.height;
    // The size must match exactly: 2 x 2 pixels need 18 + 12 = 30 bytes. This also keeps the pixel
    // reads below in bounds.
    if (b.size() != 18 + 3 * n) {
        error = "size " + std::to_string(b.size()) + " is not 18 + 3 x pixels";
        return false;
    }
    image.pixels.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &b[18 + 3 * i];
        if (p[0] != p[1] || p[1] != p[2]) {
            error = "pixel " + std::to_string(i) + " is not grey";
            return false;
        }
        image.pixels[i] = p[0];
    }
    return true;
}

bool mkdataDecodeMesh(const std::vector<uint8_t>& b, std::vector<MshVertex>& vertices, std::string& error)
{
    if (b.size() < 8) {
        error = "shorter than the header";
        return false;
    }
    const int32_t triangles = static_cast<int32_t>(u32(b, 4));
    // A triangle is three vertices of five 4-byte floats, 60 bytes, so two triangles make a file
    // of 128. The sign is tested first, because a negative count cast to size_t would become huge.
    if (triangles <= 0 || b.size() != 8 + 60 * static_cast<size_t>(triangles)) {
        error = "size " + std::to_string(b.size()) + " does not match " + std::to_string(triangles) + " triangles";
        return false;
    }
    vertices.resize(static_cast<size_t>(triangles) * 3);
    // A raw copy, which relies on MshVertex being five floats without padding and on the host
    // having the file's byte order.
    std::memcpy(vertices.data(), b.data() + 8, vertices.size() * sizeof(MshVertex));
    return true;
}

PcxImage mkdataPcx(const char* name)
{
    PcxImage image;
    std::string error;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // After a failure the caller still gets the image, empty or partly filled.
    EXPECT_TRUE(mkdataDecodePcx(mkdataReadBytes(mkdataOutput() / name), image, error)) << name << ": " << error;
    return image;
}

GreyImage mkdataTga(const char* name)
{
    GreyImage image;
    std::string error;
    EXPECT_TRUE(mkdataDecodeGreyTga(mkdataReadBytes(mkdataOutput() / name), image, error)) << name << ": " << error;
    return image;
}

std::vector<MshVertex> mkdataMesh(const char* name)
{
    std::vector<MshVertex> vertices;
    std::string error;
    EXPECT_TRUE(mkdataDecodeMesh(mkdataReadBytes(mkdataOutput() / name), vertices, error)) << name << ": " << error;
    return vertices;
}
