// veltrane-mkdata [--] <output folder> [font file]: writes the saver's nine
// data files. The output depends only on the font, so every run gives the
// same bytes. --icon <file> writes the Windows program icon instead;
// --help and --version print and end.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/mkdata/mkdata_designs.h"
#include "tools/mkdata/mkdata_files.h"
#include "tools/mkdata/mkdata_font.h"
#include "tools/mkdata/mkdata_icon.h"

#ifndef VELTRANE_FONT_FILE
// The build may set its own path, which must be a string literal because the usage text joins it
// to its neighbours.
#define VELTRANE_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif
#ifndef VELTRANE_VERSION
#define VELTRANE_VERSION "unknown"
#endif

namespace {

// Returns the exit status, so main can report and leave in one statement. It is reached with the
// font open, not opened, or already closed. Status 1 means the work failed; a wrong command line
// gives 2.
int mkdataFail(const std::string& message)
{
    std::fprintf(stderr, "veltrane-mkdata: %s\n", message.c_str());
    fontClose();
    return 1;
}

const char usage[] =
    "usage: veltrane-mkdata [--] <output folder> [font file]\n"
    "       veltrane-mkdata --icon <icon file>\n"
    "       veltrane-mkdata --help | --version\n"
    "Writes the saver's nine data files kessorin.pcx, veltrane.tga, clock.pcx,\n"
    "hand.pcx, flare.tga, clockf.msh, hand.msh, clk.msh and geo.msh into the\n"
    "folder (made when missing), lettered with the TrueType font given, by\n"
    "default " VELTRANE_FONT_FILE ".\n"
    "Use -- before a folder name that begins with a hyphen.\n"
    "--icon writes the program icon of Veltrane.scr (a .ico of 16, 32 and 48\n"
    "pixels) and nothing else.\n";

}  // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone hyphen counts as an operand, and so does anything after the double hyphen: "--
        // -out" names the folder "-out".
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = true;
            } else if (operands.empty() && argc == 2 &&
                       (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)) {
                std::fputs(usage, stdout);
                return 0;
            } else if (operands.empty() && argc == 3 && std::strcmp(argument, "--icon") == 0) {
                std::string error;
                // With three entries and no operand so far, --icon is argv[1] and the next entry
                // is the file, even if it begins with a hyphen. An empty name stops before the
                // icon is made and leaves error empty, hence the separate message.
                if (argv[2][0] == '\0' || !fileWrite(argv[2], iconEncode(), error)) {
                    std::fprintf(stderr, "veltrane-mkdata: %s\n", argv[2][0] ? error.c_str() : "--icon needs a file name");
                    return 1;
                }
                return 0;
            } else if (operands.empty() && argc == 2 && std::strcmp(argument, "--version") == 0) {
                std::printf("veltrane-mkdata %s\n", VELTRANE_VERSION);
                return 0;
            } else {
                std::fprintf(stderr, "veltrane-mkdata: unknown option %s (see veltrane-mkdata --help)\n", argument);
                return 2;
            }
            continue;
        }
        operands.push_back(argument);
    }
    // The emptiness test must come first, as the last condition reads operands[0].
    if (operands.empty() || operands.size() > 2 || operands[0][0] == '\0') {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::filesystem::path folder = operands[0];
    const std::string fontPath = operands.size() == 2 ? operands[1] : VELTRANE_FONT_FILE;

    std::string error;
    // Opening comes before the lettered designs, which draw with this font.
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
    // The designs still to come use no lettering.
    fontClose();
    struct Output {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Filling this array runs the remaining designs and encoders before the folder is touched. The
    // grey sizes are passed by hand and must match the maps that the designs paint.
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
    // The test looks at the result and not at ec, so a folder that already exists passes. The
    // system's reason is added to the message when there is one.
    if (!std::filesystem::is_directory(folder)) {
        return mkdataFail("cannot create the folder " + folder.string() + (ec ? ": " + ec.message() : ""));
    }
    // Files are written in array order, and the first failed write ends the run with status 1.
    for (const Output& output : outputs) {
        if (!fileWrite((folder / output.name).string(), output.bytes, error)) {
            return mkdataFail(error);
        }
    }
    return 0;
}
