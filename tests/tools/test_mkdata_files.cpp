// The nine files as other programs see them: layout, decoding, determinism,
// the command line, and what each image holds.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "mkdata_support.h"
#include "tools/mkdata/mkdata_design.h"

namespace {

enum class Kind { Pcx, Tga, Msh };

struct Expected {
    const char* name;
    Kind kind;
    // Width and height are in pixels. Meshes have neither and carry 0, which no check reads.
    int width;
    int height;
};

// The tests that loop over the output share this table, so a new row is covered by decoding,
// repeatability and folder creation at once, and by identify if it is an image.
const Expected files[] = {
    {"kessorin.pcx", Kind::Pcx, 256, 128}, {"veltrane.tga", Kind::Tga, 256, 128}, {"clock.pcx", Kind::Pcx, 128, 128},
    {"hand.pcx", Kind::Pcx, 128, 128},     {"flare.tga", Kind::Tga, 128, 128},    {"clockf.msh", Kind::Msh, 0, 0},
    {"hand.msh", Kind::Msh, 0, 0},         {"clk.msh", Kind::Msh, 0, 0},          {"geo.msh", Kind::Msh, 0, 0},
};

// The weights sum to 1, so the result stays within 0 to 255. A pixel is an index into a palette of
// three bytes per colour: index 5 uses bytes 15 to 17. Nothing is bounds checked here, so callers
// first assert the pixel count.
float luminance(const PcxImage& image, int x, int y)
{
    const uint8_t* c = &image.palette[3 * image.pixels[static_cast<size_t>(y) * image.width + x]];
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

void cleanUp(const std::filesystem::path& folder)
{
    // With an error_code remove_all does not throw, and the code is dropped, so a folder that
    // cannot be removed does not fail a test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(MkdataFiles, EveryFileDecodesWithTheSizeTheSaverExpects)
{
    for (const Expected& f : files) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> bytes = mkdataReadBytes(mkdataOutput() / f.name);
        ASSERT_FALSE(bytes.empty());
        std::string error;
        switch (f.kind) {
        case Kind::Pcx: {
            PcxImage image;
            ASSERT_TRUE(mkdataDecodePcx(bytes, image, error)) << error;
            EXPECT_EQ(image.width, f.width);
            EXPECT_EQ(image.height, f.height);
            EXPECT_EQ(image.pixels.size(), static_cast<size_t>(f.width) * f.height);
            // Index 0 is what a missing file gives: it must stay black.
            EXPECT_EQ(image.palette[0] | image.palette[1] | image.palette[2], 0);
            break;
        }
        case Kind::Tga: {
            GreyImage image;
            ASSERT_TRUE(mkdataDecodeGreyTga(bytes, image, error)) << error;
            EXPECT_EQ(image.width, f.width);
            EXPECT_EQ(image.height, f.height);
            break;
        }
        case Kind::Msh: {
            std::vector<MshVertex> vertices;
            ASSERT_TRUE(mkdataDecodeMesh(bytes, vertices, error)) << error;
            // Triangles are stored as three vertices in a row, without indices, so the reads at t
            // + 1 and t + 2 rely on a count divisible by three.
            for (size_t t = 0; t < vertices.size(); t += 3) {
                const MshVertex& a = vertices[t];
                const MshVertex& b = vertices[t + 1];
                const MshVertex& c = vertices[t + 2];
                for (const MshVertex* v : {&a, &b, &c}) {
                    // Checked before the area, because an infinite coordinate could give an
                    // infinite area and pass the test below.
                    ASSERT_TRUE(std::isfinite(v->u) && std::isfinite(v->v) && std::isfinite(v->x) &&
                                std::isfinite(v->y) && std::isfinite(v->z));
                }
                const float ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
                const float fx = c.x - a.x, fy = c.y - a.y, fz = c.z - a.z;
                // The cross product of the edges a-b and a-c. Its length is twice the area, so the
                // bound of 1e-3 rejects triangles of area 0.0005 or less, including those with
                // repeated or collinear corners. Legs of 0.1 and 0.1 at a right angle give 0.01
                // and pass.
                const float nx = ey * fz - ez * fy, ny = ez * fx - ex * fz, nz = ex * fy - ey * fx;
                EXPECT_GT(std::sqrt(nx * nx + ny * ny + nz * nz), 1e-3f) << "degenerate triangle " << t / 3;
            }
            break;
        }
        }
    }
}

TEST(MkdataFiles, PcxDecoderRejectsRunsAcrossRowsAndTrailingData)
{
    // The strict decoder is what vouches for the files; make sure it can fail.
    PcxImage good = mkdataPcx("hand.pcx");
    // The untouched file must decode first, or the rejections below would prove nothing.
    ASSERT_EQ(good.width, 128);
    std::vector<uint8_t> bytes = mkdataReadBytes(mkdataOutput() / "hand.pcx");
    std::string error;
    PcxImage image;
    std::vector<uint8_t> extra = bytes;
    // The file ends in a marker byte and 768 palette bytes. Inserting just before those 769 leaves
    // a valid tail and one surplus pixel after the last row.
    extra.insert(extra.end() - 769, uint8_t{7});
    EXPECT_FALSE(mkdataDecodePcx(extra, image, error));
    std::vector<uint8_t> noMarker = bytes;
    // The byte 769 from the end is the palette marker, so everything but that one byte stays
    // intact.
    noMarker[noMarker.size() - 769] = 0;
    EXPECT_FALSE(mkdataDecodePcx(noMarker, image, error));
    // Runs of 63, 63 and 3 would put 129 pixels into a row of 128.
    const uint8_t runs[] = {0xC0 | 63, 1, 0xC0 | 63, 1, 0xC0 | 3, 1, 12};
    // A real header, the runs, and a black palette. The 12 that ends the runs lands at index 134
    // of 903 bytes, exactly 769 from the end, so it serves as the palette marker.
    std::vector<uint8_t> crossing(128 + sizeof runs + 768, 0);
    std::copy(bytes.begin(), bytes.begin() + 128, crossing.begin());
    std::copy(std::begin(runs), std::end(runs), crossing.begin() + 128);
    EXPECT_FALSE(mkdataDecodePcx(crossing, image, error));
    // This picture is also far too short and would be refused anyway. The message shows that the
    // run over the row's end was what stopped the decoder.
    EXPECT_NE(error.find("crosses"), std::string::npos) << error;
}

TEST(MkdataFiles, IdentifyReadsEveryImageWithItsSizeAndDepth)
{
    // The shell's command -v fails when the tool is absent, and the test is then skipped rather
    // than failed.
    if (std::system("command -v identify >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    for (const Expected& f : files) {
        if (f.kind == Kind::Msh) {
            continue;
        }
        SCOPED_TRACE(f.name);
        const std::string path = (mkdataOutput() / f.name).string();
        // Error output is merged into the pipe, so a complaint from identify ends up in line and
        // appears in the failure message.
        const std::string command = "identify -format '%w %h %z' '" + path + "' 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
        // Closed before the checks, so a failing ASSERT cannot leave the pipe open. pclose also
        // waits for the command and returns its status.
        const int status = pclose(pipe);
        ASSERT_TRUE(got);
        EXPECT_EQ(status, 0) << line;
        // The format string has no newline, so the whole text is compared: "256 128 8" for the
        // logo.
        EXPECT_EQ(std::string(line), std::to_string(f.width) + " " + std::to_string(f.height) + " 8");
    }
}

TEST(MkdataFiles, TwoRunsGiveTheSameBytes)
{
    // The second run gets its own folder and is compared with the output the other tests read, so
    // nothing that varies between runs, such as the output path, may reach the files.
    const std::filesystem::path second = mkdataTempFolder("again");
    const ToolRun run = mkdataRun({second.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    for (const Expected& f : files) {
        EXPECT_EQ(mkdataReadBytes(mkdataOutput() / f.name), mkdataReadBytes(second / f.name)) << f.name;
    }
    cleanUp(second);
}

TEST(MkdataFiles, CreatesAMissingOutputFolder)
{
    const std::filesystem::path base = mkdataTempFolder("nested");
    // Only base exists, so the tool has to create two levels.
    const std::filesystem::path nested = base / "a" / "b";
    const ToolRun run = mkdataRun({nested.string()});
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    for (const Expected& f : files) {
        EXPECT_TRUE(std::filesystem::is_regular_file(nested / f.name)) << f.name;
    }
    cleanUp(base);
}

TEST(MkdataFiles, BadCommandLinesFailWithAMessageAndWriteNothing)
{
    const std::filesystem::path base = mkdataTempFolder("bad");
    const std::filesystem::path plainFile = base / "not-a-folder";
    { std::ofstream(plainFile) << "x"; }
    // Only a name at this point. Nothing creates it, so finding it later means the tool did.
    const std::filesystem::path untouched = base / "untouched";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        // 2 stands for a command line that is refused, 1 for a well-formed one whose work fails.
        int exitCode;
        const char* message;
        // Despite its name, this path must not exist at all after the run. An empty path skips the
        // check.
        std::filesystem::path mustStayEmpty;
    };
    const Case cases[] = {
        {"no folder", {}, 2, "usage", {}},
        {"empty folder name", {""}, 2, "usage", {}},
        {"too many arguments", {"a", "b", "c"}, 2, "usage", {}},
        {"folder is a file", {plainFile.string()}, 1, "cannot create", {}},
        {"font missing", {untouched.string(), (base / "none.ttf").string()}, 1, "font", untouched},
        {"font not a font", {untouched.string(), plainFile.string()}, 1, "font", untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = mkdataRun(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos) << run.errorOutput;
        if (!c.mustStayEmpty.empty()) {
            // The font cases give a usable output folder, so the tool must find the font unusable
            // before it creates that folder.
            EXPECT_FALSE(std::filesystem::exists(c.mustStayEmpty));
        }
    }
    cleanUp(base);
}

// Options are never taken for folder names; "--" lets a folder begin with a
// hyphen.
TEST(MkdataFiles, OptionsPrintHelpOrVersionOrAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
        const char* printed;  // on standard output
        const char* error;    // on standard error
        // The one entry the run may leave in its folder; nullptr means it must leave none.
        const char* folderMade;
    };
    // Must outlive cases, whose version row keeps a pointer into this string.
    const std::string version = std::string("veltrane-mkdata ") + VELTRANE_VERSION + "\n";
    const Case cases[] = {
        {"help", {"--help"}, 0, "usage: veltrane-mkdata", "", nullptr},
        {"short help", {"-h"}, 0, "usage: veltrane-mkdata", "", nullptr},
        {"version", {"--version"}, 0, version.c_str(), "", nullptr},
        {"unknown option", {"--colour"}, 2, "", "unknown option --colour", nullptr},
        {"option after the folder", {"out", "--help"}, 2, "", "unknown option --help", nullptr},
        {"folder after --", {"--", "-x"}, 0, "", "", "-x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so whatever is found in it comes from this run. The
        // relative name -x has to appear in it.
        const std::filesystem::path base = mkdataTempFolder("options");
        const ToolRun run = mkdataRun(c.arguments, base);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errorOutput;
        // With a std::string on one side this compares text, not pointers. Silence and the version
        // must match exactly, while the help text need only start as given: rfind from position 0
        // accepts a match at the very beginning alone.
        if (c.printed[0] == '\0' || c.printed == version)
            EXPECT_EQ(run.output, c.printed);
        else
            EXPECT_EQ(run.output.rfind(c.printed, 0), 0u) << run.output;
        if (c.error[0] == '\0')
            EXPECT_EQ(run.errorOutput, "");
        else
            EXPECT_NE(run.errorOutput.find(c.error), std::string::npos) << run.errorOutput;
        // Listing the folder catches an option taken for a folder name, such as a folder called
        // --help. At most one entry is expected, so the listing order does not matter.
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(base))
            made.push_back(entry.path().filename().string());
        EXPECT_EQ(made, c.folderMade ? std::vector<std::string>{c.folderMade} : std::vector<std::string>{});
        if (c.folderMade) {
            EXPECT_TRUE(std::filesystem::is_regular_file(base / c.folderMade / "geo.msh"));
        }
        cleanUp(base);
    }
}

// Starts at the highest byte and shifts down: bytes 0x20, 0x01 with width 2 give 0x01, then 0x0120
// = 288. Bytes past the end count as 0, so a short file yields wrong values rather than a read
// outside the buffer. The width may be at most 4.
uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | (at + i < bytes.size() ? bytes[at + i] : 0);
    }
    return value;
}

// The program icon as Windows reads an .ico: one 32-bit image per size,
// each stored where its entry says, round (opaque middle, clear corners)
// and warm; ImageMagick reads the same sizes.
TEST(MkdataIcon, IcoHoldsARoundWarmIconAtEachSize)
{
    const std::filesystem::path base = mkdataTempFolder("icon");
    const std::filesystem::path icon = base / "veltrane.ico";
    const ToolRun run = mkdataRun({"--icon", icon.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::vector<uint8_t> bytes = mkdataReadBytes(icon);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(littleEndian(bytes, 0, 2), 0u);
    EXPECT_EQ(littleEndian(bytes, 2, 2), 1u);  // an icon, not a cursor
    const int sizes[] = {16, 32, 48};
    ASSERT_EQ(littleEndian(bytes, 4, 2), 3u);
    // Where the next image must start: after the 6-byte header and three 16-byte entries, so 54 at
    // first. Each pass moves it on by one image, which leaves no room for gaps or overlaps.
    size_t end = 6 + 16 * 3;
    for (int i = 0; i < 3; ++i) {
        const int size = sizes[i];
        SCOPED_TRACE(size);
        const size_t entry = 6 + 16 * static_cast<size_t>(i);
        EXPECT_EQ(bytes[entry], size);
        EXPECT_EQ(bytes[entry + 1], size);
        EXPECT_EQ(littleEndian(bytes, entry + 6, 2), 32u);
        const uint32_t length = littleEndian(bytes, entry + 8, 4);
        const uint32_t offset = littleEndian(bytes, entry + 12, 4);
        EXPECT_EQ(offset, end);
        // The mask has one bit per pixel, with rows padded to 32 bits: 4 bytes for sizes 16 and
        // 32, 8 bytes for 48.
        const size_t maskRow = (size + 31) / 32 * 4;
        // A 40-byte header, four bytes per pixel, then the mask: size 16 gives 40 + 1024 + 64 =
        // 1128.
        ASSERT_EQ(length, 40 + size * size * 4 + maskRow * size);
        // An ASSERT, since the pixel reads below index straight into the file and rely on the
        // image lying inside it.
        ASSERT_LE(offset + length, bytes.size());
        end = offset + length;
        EXPECT_EQ(littleEndian(bytes, offset, 4), 40u);
        EXPECT_EQ(littleEndian(bytes, offset + 4, 4), static_cast<uint32_t>(size));
        EXPECT_EQ(littleEndian(bytes, offset + 8, 4), static_cast<uint32_t>(2 * size));  // colour and mask
        EXPECT_EQ(littleEndian(bytes, offset + 14, 2), 32u);
        // Rows are stored bottom-up, BGRA.
        auto pixel = [&](int x, int y) { return &bytes[offset + 40 + ((size - 1 - y) * size + x) * 4]; };
        // Byte 3 of a BGRA pixel is its alpha.
        EXPECT_EQ(pixel(size / 2, size / 2)[3], 255);
        // Below the middle, where no hand points, the ember glows.
        const uint8_t* ember = pixel(size / 2, size * 5 / 8);
        EXPECT_EQ(ember[3], 255);
        EXPECT_GT(int(ember[2]), int(ember[0]) + 100) << "red over blue";
        for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
            EXPECT_EQ(int(pixel(x, y)[3]), 0) << x << "," << y;
        }
        // The brass ring: opaque along the edge midpoints, just inside the rim.
        EXPECT_EQ(int(pixel(size / 2, size / 16 + 1)[3]), 255);
    }
    // The last image must end the file, with nothing after it.
    EXPECT_EQ(end, bytes.size());
    // Optional here: without the tool this part is left out and the rest of the test still counts.
    if (std::system("command -v identify >/dev/null 2>&1") == 0) {
        std::FILE* pipe = popen(("identify -format '%w ' '" + icon.string() + "' 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        EXPECT_EQ(pclose(pipe), 0) << line;
        // The format is printed once for each image in the file, which accounts for the trailing
        // space.
        EXPECT_EQ(std::string(line), "16 32 48 ");
    }
    // Icon mode must not create missing parents, unlike the folder mode, and has to report the
    // failure.
    const ToolRun unwritable = mkdataRun({"--icon", (base / "no" / "such" / "x.ico").string()});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.errorOutput.find("veltrane-mkdata: "), std::string::npos);
    cleanUp(base);
}

TEST(MkdataImages, FlareIsARoundGlowThatTheAlphaTestCutsInsideTheQuad)
{
    const GreyImage flare = mkdataTga("flare.tga");
    ASSERT_EQ(flare.pixels.size(), 128u * 128u);
    auto at = [&](int x, int y) { return flare.pixels[static_cast<size_t>(y) * 128 + x]; };
    // With an even size the centre lies between pixels 63 and 64, so both must be at full
    // brightness.
    EXPECT_EQ(at(63, 63), 255);
    EXPECT_EQ(at(64, 64), 255);
    for (int i = 0; i < 128; ++i) {
        // The device wraps: the border must show nothing.
        EXPECT_EQ(at(i, 0), 0);
        EXPECT_EQ(at(i, 127), 0);
        EXPECT_EQ(at(0, i), 0);
        EXPECT_EQ(at(127, i), 0);
    }
    // Along each half-axis the glow falls smoothly and never rises again.
    const int directions[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : directions) {
        // One above the largest value, so the first pixel passes the comparison, and a peak of 255
        // counts as a fall of just 1.
        int previous = 256;
        int visible = 0;
        for (int step = 0; step < 64; ++step) {
            // Negative directions start at 63 and positive ones at 64, so 64 steps end exactly on
            // the border, at 0 or 127.
            const int x = (d[0] < 0 ? 63 : 64) + d[0] * step;
            const int y = (d[1] < 0 ? 63 : 64) + d[1] * step;
            const int value = at(x, y);
            EXPECT_LE(value, previous);
            EXPECT_LE(previous - value, 16) << "falloff has a step at " << step;
            // As the values never rise outwards, this count is the radius in pixels of the disc
            // that passes the cut. At most 58 of 64 leaves a hidden margin of at least 6.
            visible += value > mkdata::flareCut ? 1 : 0;
            previous = value;
        }
        // The drawn disc fills most of the quad without touching its edge.
        EXPECT_GE(visible, 40);
        EXPECT_LE(visible, 58);
    }
}

TEST(MkdataImages, TitleIsHotLetteringOnBlackWithAColdBorder)
{
    const GreyImage title = mkdataTga("veltrane.tga");
    ASSERT_EQ(title.pixels.size(), 256u * 128u);
    int hot = 0;
    int maximum = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int v = title.pixels[static_cast<size_t>(y) * 256 + x];
            maximum = std::max(maximum, v);
            hot += v >= 200 ? 1 : 0;
            if (x == 0 || y == 0 || x == 255 || y == 127) {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(maximum, 255);
    // Letters cover a good part of the image, not all of it.
    EXPECT_GT(hot, 256 * 128 / 10);
    EXPECT_LT(hot, 256 * 128 / 2);
}

TEST(MkdataImages, LogoLetteringIsColourful)
{
    const PcxImage logo = mkdataPcx("kessorin.pcx");
    ASSERT_EQ(logo.pixels.size(), 256u * 128u);
    std::set<int> hueSectors;
    for (uint8_t index : logo.pixels) {
        const float r = logo.palette[3 * index] / 255.0f;
        const float g = logo.palette[3 * index + 1] / 255.0f;
        const float b = logo.palette[3 * index + 2] / 255.0f;
        const float hi = std::max({r, g, b});
        const float lo = std::min({r, g, b});
        // Also keeps hi - lo well above zero for the divisions below.
        if (hi < 0.5f || hi - lo < 0.4f) {
            continue;  // only bright, saturated colours
        }
        float hue = 0.0f;
        // Exact comparison works because hi is a copy of one of the three values. The hue runs
        // from 0 to 6, and adding 6 before fmod wraps the negative side of red: (g - b) / (hi -
        // lo) = -0.5 becomes 5.5.
        if (hi == r) {
            hue = std::fmod((g - b) / (hi - lo) + 6.0f, 6.0f);
        } else if (hi == g) {
            hue = (b - r) / (hi - lo) + 2.0f;
        } else {
            hue = (r - g) / (hi - lo) + 4.0f;
        }
        // Truncation gives the sector, 0 to 5, so the set can hold six entries at most.
        hueSectors.insert(static_cast<int>(hue));
    }
    EXPECT_EQ(hueSectors.size(), 6u) << "every sixth of the colour wheel appears";
}

TEST(MkdataImages, HandTextureTilesWithoutASeam)
{
    // The hands' texture wraps as it scrolls: the step from the last column
    // to the first must be no larger than steps inside the image.
    const PcxImage hand = mkdataPcx("hand.pcx");
    ASSERT_EQ(hand.pixels.size(), 128u * 128u);
    auto step = [&](int x0, int y0, int x1, int y1) { return std::fabs(luminance(hand, x0, y0) - luminance(hand, x1, y1)); };
    float inside = 0.0f, wrapX = 0.0f, wrapY = 0.0f;
    for (int i = 0; i < 128; ++i) {
        // The yardstick is the largest step across the middle, between 63 and 64, in both
        // directions. The wrap steps are measured the same way over all 128 rows and columns and
        // may exceed it by 1.
        inside = std::max({inside, step(63, i, 64, i), step(i, 63, i, 64)});
        wrapX = std::max(wrapX, step(127, i, 0, i));
        wrapY = std::max(wrapY, step(i, 127, i, 0));
    }
    EXPECT_LE(wrapX, inside + 1.0f);
    EXPECT_LE(wrapY, inside + 1.0f);
}

TEST(MkdataImages, ClockCornerHoldsTheBodysBrassRamp)
{
    // The body's facets pick their shade on the top-left diagonal.
    const PcxImage clock = mkdataPcx("clock.pcx");
    ASSERT_EQ(clock.pixels.size(), 128u * 128u);
    // Below any luminance, so the first step passes even for black.
    float previous = -1.0f;
    for (int p = 1; p <= 17; ++p) {
        const float l = luminance(clock, p, p);
        // A dip of up to 2 is allowed between neighbours. The total rise required below, over 120,
        // keeps a flat diagonal from passing.
        EXPECT_GE(l, previous - 2.0f) << p;
        previous = l;
    }
    EXPECT_GT(luminance(clock, 17, 17) - luminance(clock, 1, 1), 120.0f);
}

}  // namespace
