/*
 * Runs assetsLoad on a scratch folder and checks what it leaves in the catalogue's globals, what
 * it hands to the graphics layer and what it reports as debug text. The fixture first resets those
 * globals and the recorders and points dataDirectory at the folder; a test then writes its files,
 * if it needs any, and loads. File contents follow simple formulas with a seed for each image, so
 * expected pixels and palettes are computed, not stored. The laid-out slots are expected to be the
 * same whether files are present, cut short, missing or unreadable.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "assets/assets.h"
#include "gfx/gfx.h"
#include "tests/assets/asset_test_support.h"

namespace {

// Destroys the object and builds a new one at the same address, so that the globals keep their
// place and pointers to them stay valid. The destructor has to run first, to release what an
// earlier load left in the object.
template <typename T>
void renew(T& object) {
    object.~T();
    new (&object) T();
}

// Palette words hold the fourth byte, red, green and blue from the top down: in 0x30000018 top is
// 48, red is 0 and blue is 24.
uint8_t red(uint32_t word) { return static_cast<uint8_t>(word >> 16); }
uint8_t blue(uint32_t word) { return static_cast<uint8_t>(word); }
uint8_t top(uint32_t word) { return static_cast<uint8_t>(word >> 24); }

// Takes the array by reference so that its size is deduced; a plain pointer does not compile here.
template <size_t N>
bool allZero(const uint8_t (&buffer)[N]) {
    for (uint8_t b : buffer) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

// Every catalogue global back to its start-up state, so that each test sees
// a first run even when the tests share a process.
class Catalogue : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        for (Mesh* mesh : {&handMesh, &clkMesh, &geoMesh, &clockfMesh}) {
            renew(*mesh);
        }
        for (MeshInstance* instance : {&geoInstanceA, &geoInstanceB, &clkInstance, &minuteHand, &hourHand, &clockfInstance}) {
            renew(*instance);
        }
        // The list holds pointers, so sizeof would give the size of a pointer; the length is
        // written out as 256 words.
        for (uint32_t* palette : {firePalette, coolFirePalette, logoPalette, clockPalette, handPalette}) {
            std::memset(palette, 0, 256 * sizeof(uint32_t));
        }
        std::memset(logoPixels, 0, sizeof logoPixels);
        std::memset(titlePixels, 0, sizeof titlePixels);
        std::memset(clockPixels, 0, sizeof clockPixels);
        std::memset(handPixels, 0, sizeof handPixels);
        std::memset(flarePixels, 0, sizeof flarePixels);
        resetRecorders();
        setDirectory(dir.path);
    }
    void setDirectory(const std::string& path) {
        // Strictly less, to leave a byte for the terminator. The fill with zeros supplies that
        // byte and removes the rest of a longer name set before.
        ASSERT_LT(path.size(), sizeof dataDirectory);
        std::memset(dataDirectory, 0, sizeof dataDirectory);
        std::memcpy(dataDirectory, path.data(), path.size());
    }
    std::vector<std::string> meshFailures() const { return debugLinesAfter("Couldn't read mesh file: "); }
    // Checks which slots are set, in what order and from which buffers, but not the contents, so
    // it holds after a failed load too. The sizes are asserted first to keep the loops inside the
    // recorded calls.
    void expectSlotsLaidOut() const {
        ASSERT_EQ(paletteCalls.size(), 5u);
        const uint16_t paletteSlots[] = {1, 3, 5, 7, 8};
        const uint32_t* paletteTables[] = {coolFirePalette, firePalette, logoPalette, clockPalette, handPalette};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(paletteCalls[i].slot, paletteSlots[i]);
            EXPECT_EQ(paletteCalls[i].palette, paletteTables[i]);
        }
        struct Expected {
            uint16_t slot;
            uint8_t kind;
            const void* texels;
            bool wide;
        };
        // The first four are laid out without texels. flarePixels is not handed over at all, so
        // the tests look at that buffer directly.
        const Expected textures[] = {{11, GFX_TEX_P8, nullptr, false},    {12, GFX_TEX_P8, nullptr, false},
                                     {21, GFX_TEX_AP88, nullptr, false},  {31, GFX_TEX_A8, nullptr, false},
                                     {41, GFX_TEX_P8, logoPixels, true},  {42, GFX_TEX_P8, titlePixels, true},
                                     {43, GFX_TEX_P8, clockPixels, false}, {44, GFX_TEX_P8, handPixels, false}};
        ASSERT_EQ(textureCalls.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(textureCalls[i].slot, textures[i].slot) << "order " << i;
            EXPECT_EQ(textureCalls[i].kind, textures[i].kind) << "slot " << textures[i].slot;
            EXPECT_EQ(textureCalls[i].texels, textures[i].texels) << "slot " << textures[i].slot;
            EXPECT_EQ(textureCalls[i].wide, textures[i].wide) << "slot " << textures[i].slot;
        }
    }
};

// The two palettes share one table with its first and third bytes swapped. Entry 1 of the table is
// 0, 0, 24, 48, which gives 0x30000018 in firePalette and 0x30180000 in coolFirePalette.
TEST_F(Catalogue, FirePalettesFromTheTable) {
    assetsLoad();
    EXPECT_EQ(firePalette[255], 0xFFFCFCFCu);
    EXPECT_EQ(blue(coolFirePalette[23]), 128);
    EXPECT_EQ(red(coolFirePalette[23]), 0);
    EXPECT_EQ(red(firePalette[23]), 128);
    EXPECT_EQ(blue(firePalette[23]), 0);
    EXPECT_EQ(blue(firePalette[1]), 24);
    EXPECT_EQ(red(firePalette[1]), 0);
    EXPECT_EQ(red(coolFirePalette[1]), 24);
    EXPECT_EQ(blue(coolFirePalette[1]), 0);
    EXPECT_EQ(top(firePalette[1]), 48);
    EXPECT_EQ(firePalette[0], 0u);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = fireColours[i];
        // The fourth byte is widened to unsigned before the shift, because 255 moved up by 24 bits
        // does not fit a signed int.
        EXPECT_EQ(firePalette[i], static_cast<uint32_t>(c[3]) << 24 | c[0] << 16 | c[1] << 8 | c[2]) << i;
        EXPECT_EQ(coolFirePalette[i], static_cast<uint32_t>(c[3]) << 24 | c[2] << 16 | c[1] << 8 | c[0]) << i;
    }
}

// The ramp as described: the fourth byte's steps, red 252 from orange on,
// green rising through the yellows, blue rising to white.
TEST_F(Catalogue, FireColoursRunFromBlackToWhite) {
    for (int i = 0; i < 256; ++i) {
        uint8_t fourth = i == 0 ? 0 : i <= 7 ? 48 : i <= 23 ? 64 : i <= 39 ? 128 : 255;
        EXPECT_EQ(fireColours[i][3], fourth) << i;
        if (i <= 39) {
            EXPECT_EQ(fireColours[i][1], 0) << i;
        }
        if (i >= 24 && i <= 187) {
            EXPECT_EQ(fireColours[i][2], 0) << i;
        }
        if (i >= 56) {
            EXPECT_EQ(fireColours[i][0], 252) << i;
        }
        // Starts at 41 so that the first comparison is with entry 40; the later check of the third
        // byte starts at 189 in the same way.
        if (i > 40) {
            EXPECT_GE(fireColours[i][1], fireColours[i - 1][1]) << i;
        }
        if (i > 188) {
            EXPECT_GE(fireColours[i][2], fireColours[i - 1][2]) << i;
        }
    }
    // Fixes the ends of the two climbs, since the comparisons above would also accept a flat
    // stretch: green is at its full 252 by entry 187, and blue takes its first step, to 4, at 188.
    EXPECT_EQ(fireColours[187][1], 252);
    EXPECT_EQ(fireColours[188][2], 4);
    EXPECT_EQ(fireColours[255][2], 252);
}

// Each file once, the PCX files too although each is read twice, and why.
TEST_F(Catalogue, EveryFileMissing) {
    assetsLoad();
    expectSlotsLaidOut();
    std::vector<std::string> expected;
    // The order matters because the reports are compared as one list: the three PCX files, the two
    // TGA files, then the meshes, two lines for each file.
    for (const char* name : {"kessorin.pcx", "clock.pcx", "hand.pcx", "veltrane.tga", "flare.tga"}) {
        expected.push_back("Couldn't read image file: " + dir.file(name));
        expected.push_back("  The file is missing.");
    }
    for (const char* name : {"hand.msh", "clk.msh", "geo.msh", "clockf.msh"}) {
        expected.push_back("Couldn't read mesh file: " + dir.file(name));
        expected.push_back("  The file is missing.");
    }
    EXPECT_EQ(debugLines(), expected);
    EXPECT_TRUE(allZero(logoPixels));
    EXPECT_TRUE(allZero(titlePixels));
    EXPECT_TRUE(allZero(flarePixels));
    EXPECT_EQ(std::count(logoPalette, logoPalette + 256, 0u), 256);
    const Mesh* empties[] = {&handMesh, &clkMesh, &geoMesh, &clockfMesh, &geoInstanceA, &geoInstanceB,
                             &clkInstance, &minuteHand, &hourHand, &clockfInstance};
    for (const Mesh* mesh : empties) {
        EXPECT_EQ(mesh->numVertices, 0);
        EXPECT_EQ(mesh->vertices, nullptr);
    }
    // The geo instances get their scale even when geo.msh could not be read, while the other
    // instances stay at 0.
    EXPECT_EQ(geoInstanceA.scale, 0.2f);
    EXPECT_EQ(geoInstanceB.scale, 0.2f);
    EXPECT_EQ(hourHand.scale, 0.0f);
}

struct DataSet {
    uint8_t rgb[3][256][3];
};

// Encodes pixel i as i * 31 + seed, cut to a byte. In PCX data a byte of 192 or more is a run
// count, so such a value must follow a run of one, 0xC1. With seed 1, pixel 6 is 187 and stands
// alone, while pixel 7 is 218 and is stored as 0xC1, 0xDA.
Bytes imageRuns(size_t n, uint8_t seed) {
    Bytes data;
    for (size_t i = 0; i < n; ++i) {
        uint8_t value = static_cast<uint8_t>(i * 31 + seed);
        if (value >= 192) {
            data.push_back(0xC1);
        }
        data.push_back(value);
    }
    return data;
}

// The header gives the last row, not the number of rows, hence height - 1. Palette entry i is i +
// seed, i * 3 and seed, different enough for swapped channels to show.
Bytes pcxWithPalette(uint16_t width, uint16_t height, uint8_t seed) {
    Bytes file = pcxFile(0, static_cast<uint16_t>(height - 1), 1, width, imageRuns(size_t{width} * height, seed));
    uint8_t rgb[256][3];
    for (int i = 0; i < 256; ++i) {
        rgb[i][0] = static_cast<uint8_t>(i + seed);
        rgb[i][1] = static_cast<uint8_t>(i * 3);
        rgb[i][2] = seed;
    }
    appendPcxPalette(file, rgb);
    return file;
}

// Three bytes for each pixel, of which the loader is expected to keep the first, i * 7 + seed. The
// constant 1 and 2 would show up in the buffer if another byte were taken.
Bytes tgaGrey(uint16_t width, uint16_t height, uint8_t seed) {
    Bytes data;
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        data.insert(data.end(), {static_cast<uint8_t>(i * 7 + seed), 1, 2});
    }
    return tgaFile(width, height, data);
}

// Three separate records for each triangle. The fifth value grows by one with each record,
// starting from z, so no two records of a file are alike.
std::vector<MeshVertex> triangles(int count, float z) {
    std::vector<MeshVertex> records;
    for (int i = 0; i < 3 * count; ++i) {
        // Corners apart in x and y too, so that no triangle is a line.
        records.push_back(MeshVertex{0.5f, 0.25f, 1.0f + static_cast<float>(i % 3 == 1),
                                     2.0f + static_cast<float>(i % 3 == 2), z + static_cast<float>(i)});
    }
    return records;
}

// The nine files, each readable to its end.
struct DataFile {
    const char* name;
    Bytes bytes;
    // Null for an image; the test of cut files uses this to choose which kind of report to expect.
    Mesh* mesh;  // for a mesh file
};

// Seeds 1 to 5 and triangle counts 1 to 4 differ from file to file, so contents that land in the
// wrong buffer or mesh are noticed. The order is the one in which the loads are reported. The set
// is built anew on each call.
std::vector<DataFile> dataSet() {
    return {{"kessorin.pcx", pcxWithPalette(256, 128, 1), nullptr},
            {"clock.pcx", pcxWithPalette(128, 128, 2), nullptr},
            {"hand.pcx", pcxWithPalette(128, 128, 3), nullptr},
            {"veltrane.tga", tgaGrey(256, 128, 4), nullptr},
            {"flare.tga", tgaGrey(128, 128, 5), nullptr},
            {"hand.msh", meshFile(0, 1, triangles(1, 10.0f)), &handMesh},
            {"clk.msh", meshFile(0, 2, triangles(2, 20.0f)), &clkMesh},
            {"geo.msh", meshFile(0, 3, triangles(3, 30.0f)), &geoMesh},
            {"clockf.msh", meshFile(0, 4, triangles(4, 40.0f)), &clockfMesh}};
}

TEST_F(Catalogue, EveryFilePresent) {
    for (const DataFile& file : dataSet()) {
        writeFile(dir.file(file.name), file.bytes);
    }
    assetsLoad();
    expectSlotsLaidOut();
    // Even one report, for any of the nine files, would make this text non-empty.
    EXPECT_EQ(debugOutput(), "");

    struct Image {
        const uint8_t* pixels;
        size_t size;
        uint8_t seed;
        bool pcx;
    } images[] = {{logoPixels, sizeof logoPixels, 1, true},
                  {clockPixels, sizeof clockPixels, 2, true},
                  {handPixels, sizeof handPixels, 3, true},
                  {titlePixels, sizeof titlePixels, 4, false},
                  {flarePixels, sizeof flarePixels, 5, false}};
    for (const Image& image : images) {
        for (size_t i = 0; i < image.size; ++i) {
            // The same formulas as in imageRuns and tgaGrey; the cast wraps at 256 just as it did
            // when the file was built.
            uint8_t expected = static_cast<uint8_t>(i * (image.pcx ? 31 : 7) + image.seed);
            ASSERT_EQ(image.pixels[i], expected) << "image " << int(image.seed) << " pixel " << i;
        }
    }
    const uint32_t* palettes[] = {logoPalette, clockPalette, handPalette};
    for (int p = 0; p < 3; ++p) {
        uint8_t seed = static_cast<uint8_t>(p + 1);
        // Entry 10 with seed 1 is 11, 30 and 1, so the word is 0x000B1E01; the top byte stays 0.
        EXPECT_EQ(palettes[p][10], static_cast<uint32_t>(static_cast<uint8_t>(10 + seed)) << 16 | 30 << 8 | seed);
    }

    EXPECT_EQ(handMesh.numTriangles, 1);
    EXPECT_EQ(clkMesh.numTriangles, 2);
    EXPECT_EQ(geoMesh.numTriangles, 3);
    EXPECT_EQ(clockfMesh.numTriangles, 4);
    const struct {
        const MeshInstance* instance;
        const Mesh* source;
        float scale;
    } instances[] = {{&geoInstanceA, &geoMesh, 0.2f}, {&geoInstanceB, &geoMesh, 0.2f}, {&clkInstance, &clkMesh, 0.0f},
                     {&minuteHand, &handMesh, 0.0f},  {&hourHand, &handMesh, 0.0f},    {&clockfInstance, &clockfMesh, 0.0f}};
    for (const auto& entry : instances) {
        EXPECT_EQ(entry.instance->source, entry.source);
        EXPECT_EQ(entry.instance->scale, entry.scale);
        ASSERT_EQ(entry.instance->numVertices, entry.source->numVertices);
        // An instance has vertices of its own, so placing one moves neither the source mesh nor
        // the other instances made from it.
        EXPECT_NE(entry.instance->vertices, entry.source->vertices);
        EXPECT_EQ(entry.instance->vertices[0].u, 0.5f);
        EXPECT_EQ(entry.instance->vertices[0].v, 0.25f);
    }
    // Placed at load with the scale each had then: 0 for every instance,
    // since the geo scales are set only after their init.
    EXPECT_EQ(geoInstanceA.vertices[0].x, 0.0f);
    // Placed again now that the scale is 0.2: x comes out as 0.2 times 30, the fifth value of the
    // first record in geo.msh.
    meshInstancePlace(geoInstanceA, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(geoInstanceA.vertices[0].x, 0.2f * 30.0f);
}

// One file of the set cut short: only that file is reported, with why.
struct Cut {
    const char* file;
    bool toTenBytes;  // else to half its size
};

// GoogleTest finds this by the type's namespace and uses it to print the parameter when a case
// fails, so it has to stay in the same namespace as Cut.
void PrintTo(const Cut& cut, std::ostream* os) { *os << cut.file << (cut.toTenBytes ? " cut to 10 bytes" : " halved"); }

class CatalogueCut : public Catalogue, public ::testing::WithParamInterface<Cut> {};

TEST_P(CatalogueCut, ReportsThatFileOnly) {
    const std::string name = GetParam().file;
    const std::string path = dir.file(name);
    Bytes cut;
    Mesh* mesh = nullptr;
    for (const DataFile& file : dataSet()) {
        Bytes bytes = file.bytes;
        if (file.name == name) {
            // Ten bytes is less than either image header but more than the 8-byte mesh header.
            // Half a file keeps its header and loses part of the data.
            bytes.resize(GetParam().toTenBytes ? 10 : bytes.size() / 2);
            cut = bytes;
            mesh = file.mesh;
        }
        writeFile(dir.file(file.name), bytes);
    }
    assetsLoad();
    expectSlotsLaidOut();

    std::vector<std::string> expected;
    const std::string size = std::to_string(cut.size());
    if (mesh != nullptr) {
        expected.push_back("Mesh file ends early, only its whole triangles are kept: " + path);
        // A triangle takes 60 bytes after the 8-byte header. geo.msh is 188 bytes, so its half is
        // 94 and holds (94 - 8) / 60 = 1 whole triangle; cut to 10 bytes it holds none.
        EXPECT_EQ(mesh->numTriangles, static_cast<int32_t>((cut.size() - 8) / 60));
    } else {
        const bool pcx = name.find(".pcx") != std::string::npos;
        // The palette is the last 769 bytes, a marker of 12 and 768 colour bytes. A halved file
        // could have a 12 at that place by chance, so the test looks at the actual bytes before it
        // expects the report.
        const bool markerFound = cut.size() >= 769 && cut[cut.size() - 769] == 12;
        if (pcx && !markerFound) {
            expected.push_back("PCX file has no palette marker, palette left as it was: " + path);
        }
        // A file of 10 bytes is short of its header, 128 bytes for PCX and 18 for TGA. A halved
        // one is short of its pixels: flare.tga goes from 49170 bytes to 24585.
        const size_t header = pcx ? 128 : 18;
        expected.push_back("Couldn't read image file: " + path);
        expected.push_back(std::string("  The file is too short for ") + (cut.size() < header ? "its header" : "its pixels") +
                           " (" + size + " bytes).");
    }
    EXPECT_EQ(debugLines(), expected);
}

// Two cuts for each file. The names can be kept after the data set is gone because they point to
// string literals.
std::vector<Cut> everyCut() {
    std::vector<Cut> cuts;
    for (const DataFile& file : dataSet()) {
        cuts.push_back({file.name, true});
        cuts.push_back({file.name, false});
    }
    return cuts;
}

INSTANTIATE_TEST_SUITE_P(EachFile, CatalogueCut, ::testing::ValuesIn(everyCut()),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                             std::string name = info.param.file;
                             // A dot is not allowed in a case name, so geo.msh halved becomes
                             // geo_msh_halved.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name + (info.param.toTenBytes ? "_toTenBytes" : "_halved");
                         });

// Pipes in place of every file: nothing waits on them, each is one report.
TEST_F(Catalogue, PipesAreReportedAndNeverWaitedOn) {
    // Opening a pipe for reading normally waits until something opens it for writing, and nothing
    // here does.
    for (const DataFile& file : dataSet()) {
        ASSERT_EQ(mkfifo(dir.file(file.name).c_str(), 0600), 0);
    }
    alarm(10);  // a wait ends the program instead of hanging it
    assetsLoad();
    alarm(0);
    expectSlotsLaidOut();
    // The shorter prefix takes in image and mesh reports alike. With the reason below each, nine
    // files make 18 lines and leave room for no others.
    EXPECT_EQ(debugLinesAfter("Couldn't read ").size(), 9u);
    EXPECT_EQ(debugLinesAfter("  It is not a regular file").size(), 9u);
    EXPECT_EQ(debugLines().size(), 18u);
    EXPECT_TRUE(allZero(logoPixels));
}

// Files larger than their buffers fill them exactly; under ASan a write past
// a buffer would stop the test.
TEST_F(Catalogue, OversizedFilesFillTheirBuffersOnly) {
    writeFile(dir.file("clock.pcx"), pcxWithPalette(256, 256, 2));
    writeFile(dir.file("flare.tga"), tgaGrey(512, 256, 5));
    assetsLoad();
    // Pixel i is the i-th one stored in the file, whatever its row width, so the buffer holds the
    // beginning of the larger picture.
    for (size_t i = 0; i < sizeof clockPixels; ++i) {
        ASSERT_EQ(clockPixels[i], static_cast<uint8_t>(i * 31 + 2)) << i;
    }
    for (size_t i = 0; i < sizeof flarePixels; ++i) {
        ASSERT_EQ(flarePixels[i], static_cast<uint8_t>(i * 7 + 5)) << i;
    }
    // No hand.pcx was written, so its buffer still has the zeros from SetUp.
    EXPECT_TRUE(allZero(handPixels));
}

TEST_F(Catalogue, LongestFolderNameIsUsedWhole) {
    // The path, a slash and MAX_PATH - 2 - size letters make MAX_PATH - 1 characters, which leaves
    // one byte for the terminator. The folder is never created, so each file is reported missing,
    // and the report shows the name in full.
    std::string folder = dir.path + "/" + std::string(MAX_PATH - 2 - dir.path.size(), 'd');
    ASSERT_EQ(folder.size(), size_t{MAX_PATH - 1});
    setDirectory(folder);
    assetsLoad();
    std::vector<std::string> failures = meshFailures();
    ASSERT_EQ(failures.size(), 4u);
    // clockf.msh is the last mesh loaded. Its path is longer than MAX_PATH, so a cut at that
    // length would show here.
    EXPECT_EQ(failures[3], folder + "/clockf.msh");
    expectSlotsLaidOut();
}

// A folder name that fills the whole buffer without its terminator is not a
// name: nothing is read, everything is reported, the slots are laid out.
TEST_F(Catalogue, UnterminatedFolderNameIsReportedNotRead) {
    // Written directly, since setDirectory always leaves a terminator.
    std::memset(dataDirectory, 'd', sizeof dataDirectory);
    assetsLoad();
    expectSlotsLaidOut();
    EXPECT_TRUE(meshFailures().empty());
    std::string out = debugOutput();
    size_t reports = 0;
    // Counts the reason wherever it stands in the output. Searching on from at + 1 moves past the
    // match just found, and npos ends the loop.
    for (size_t at = out.find("too long"); at != std::string::npos; at = out.find("too long", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 9u) << out;  // once per file, the PCX files too
    EXPECT_NE(out.find("kessorin.pcx"), std::string::npos);
    EXPECT_NE(out.find("clockf.msh"), std::string::npos);
    EXPECT_EQ(geoInstanceA.numVertices, 0);
}

}  // namespace
