// veltrane-mkdata <output folder> [font file]: writes the saver's nine data
// files. The output depends only on the font, so every run gives the same
// bytes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/mkdata/mkdata_designs.h"
#include "tools/mkdata/mkdata_files.h"
#include "tools/mkdata/mkdata_font.h"

#ifndef VELTRANE_FONT_FILE
#define VELTRANE_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace {

int mkdataFail(const std::string& message)
{
    std::fprintf(stderr, "veltrane-mkdata: %s\n", message.c_str());
    fontClose();
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: veltrane-mkdata <output folder> [font file]\n"
                             "writes kessorin.pcx, veltrane.tga, clock.pcx, hand.pcx, flare.tga,\n"
                             "clockf.msh, hand.msh, clk.msh and geo.msh into the folder\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string fontPath = argc == 3 ? argv[2] : VELTRANE_FONT_FILE;

    std::string error;
    if (!fontOpen(fontPath, error)) {
        return mkdataFail(error + " (pass a TrueType font as the second argument)");
    }
    // Everything is made before anything is written, so a failure leaves no
    // mixture of old and new files.
    IndexedImage logo, clock;
    std::vector<uint8_t> title;
    if (!designLogo(logo) || !designTitle(title) || !designClock(clock)) {
        return mkdataFail("cannot draw the lettering with " + fontPath);
    }
    fontClose();
    struct Output {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Output outputs[] = {
        {"kessorin.pcx", fileEncodePcx(logo)},
        {"veltrane.tga", fileEncodeGreyTga(256, 128, title)},
        {"clock.pcx", fileEncodePcx(clock)},
        {"hand.pcx", fileEncodePcx(designHand())},
        {"flare.tga", fileEncodeGreyTga(128, 128, designFlare())},
        {"clockf.msh", fileEncodeMesh(designDial())},
        {"hand.msh", fileEncodeMesh(designHandMesh())},
        {"clk.msh", fileEncodeMesh(designBody())},
        {"geo.msh", fileEncodeMesh(designGeo())},
    };

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder)) {
        return mkdataFail("cannot create the folder " + folder.string() + (ec ? ": " + ec.message() : ""));
    }
    for (const Output& output : outputs) {
        if (!fileWrite((folder / output.name).string(), output.bytes, error)) {
            return mkdataFail(error);
        }
    }
    return 0;
}
