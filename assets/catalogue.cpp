// The nine data files and what each feeds: buffers, palette slots, texture
// slots, meshes and instances.
#include <cstdio>
#include <cstring>

#include "assets/assets.h"
#include "assets/data_file.h"
#include "assets/image.h"
#include "gfx/gfx.h"
#include "platform/win32.h"

uint32_t firePalette[256];
uint32_t coolFirePalette[256];
uint32_t logoPalette[256];
uint32_t clockPalette[256];
uint32_t handPalette[256];

uint8_t logoPixels[256 * 128];
uint8_t titlePixels[256 * 128];
uint8_t clockPixels[128 * 128];
uint8_t handPixels[128 * 128];
uint8_t flarePixels[128 * 128];

Mesh handMesh;
Mesh clkMesh;
Mesh geoMesh;
Mesh clockfMesh;

MeshInstance geoInstanceA;
MeshInstance geoInstanceB;
MeshInstance clkInstance;
MeshInstance minuteHand;
MeshInstance hourHand;
MeshInstance clockfInstance;

namespace {

// Room for a full Windows directory and the longest file name.
constexpr size_t assetsPathSize = MAX_PATH + sizeof "/kessorin.pcx";

// Builds dataDirectory + name into path. A folder name that is not a
// terminated string within its MAX_PATH buffer, or a path that would not
// fit, is reported and the file is not read.
bool assetsPath(char (&path)[assetsPathSize], const char* format) {
    size_t length = strnlen(dataDirectory, sizeof dataDirectory);
    int n = -1;
    if (length < sizeof dataDirectory) {
        n = std::snprintf(path, sizeof path, format, dataDirectory);
    }
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        OutputDebugStringA("Data folder name too long, not reading ");
        OutputDebugStringA(format + 3);  // the name after "%s/"
        OutputDebugStringA("\n");
        return false;
    }
    return true;
}

uint32_t assetsWord(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}

// Whether the file could be opened (a problem is reported either way).
bool assetsPalette(const char* format, uint32_t* palette) {
    char path[assetsPathSize];
    return assetsPath(path, format) && pcxReadPalette(path, palette);
}

// Read only when its palette's read could open it: the file is reported
// once, and its pixels stay zero either way.
void assetsPcx(const char* format, uint8_t* pixels, uint32_t capacity, bool opened) {
    char path[assetsPathSize];
    if (opened && assetsPath(path, format)) {
        pcxReadPixels(path, pixels, capacity);
    }
}

void assetsTga(const char* format, uint8_t* pixels, uint32_t capacity) {
    char path[assetsPathSize];
    if (assetsPath(path, format)) {
        tgaReadPixels(path, pixels, capacity);
    }
}

void assetsMesh(const char* format, Mesh& mesh) {
    char path[assetsPathSize];
    if (assetsPath(path, format)) {
        meshLoad(mesh, path);
    }
}

}  // namespace

void assetsLoad() {
    // Built-in palettes: the table's bytes in the order third, second,
    // first, fourth for firePalette, as they stand for coolFirePalette.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = fireColours[i];
        const uint8_t swapped[4] = {c[2], c[1], c[0], c[3]};
        firePalette[i] = assetsWord(swapped);
        coolFirePalette[i] = assetsWord(c);
    }

    dataFileUseFallback(true);
    const bool logoOpened = assetsPalette("%s/kessorin.pcx", logoPalette);
    const bool clockOpened = assetsPalette("%s/clock.pcx", clockPalette);
    const bool handOpened = assetsPalette("%s/hand.pcx", handPalette);
    gfxSetPalette(1, coolFirePalette);
    gfxSetPalette(3, firePalette);
    gfxSetPalette(5, logoPalette);
    gfxSetPalette(7, clockPalette);
    gfxSetPalette(8, handPalette);

    assetsPcx("%s/kessorin.pcx", logoPixels, sizeof logoPixels, logoOpened);
    assetsPcx("%s/clock.pcx", clockPixels, sizeof clockPixels, clockOpened);
    assetsPcx("%s/hand.pcx", handPixels, sizeof handPixels, handOpened);
    assetsTga("%s/veltrane.tga", titlePixels, sizeof titlePixels);
    assetsTga("%s/flare.tga", flarePixels, sizeof flarePixels);
    // Texture memory is handed out in this order.
    gfxDefineSquareTexture(11, GFX_TEX_P8, nullptr);
    gfxDefineSquareTexture(12, GFX_TEX_P8, nullptr);
    gfxDefineSquareTexture(21, GFX_TEX_AP88, nullptr);
    gfxDefineSquareTexture(31, GFX_TEX_A8, nullptr);
    gfxDefineWideTexture(41, GFX_TEX_P8, logoPixels);
    gfxDefineWideTexture(42, GFX_TEX_P8, titlePixels);
    gfxDefineSquareTexture(43, GFX_TEX_P8, clockPixels);
    gfxDefineSquareTexture(44, GFX_TEX_P8, handPixels);

    assetsMesh("%s/hand.msh", handMesh);
    assetsMesh("%s/clk.msh", clkMesh);
    assetsMesh("%s/geo.msh", geoMesh);
    assetsMesh("%s/clockf.msh", clockfMesh);
    dataFileUseFallback(false);
    meshInstanceInit(geoInstanceA, geoMesh);
    meshInstanceSetScale(geoInstanceA, 0.2f);
    meshInstanceInit(geoInstanceB, geoMesh);
    meshInstanceSetScale(geoInstanceB, 0.2f);
    meshInstanceInit(clkInstance, clkMesh);
    meshInstanceInit(minuteHand, handMesh);
    meshInstanceInit(hourHand, handMesh);
    meshInstanceInit(clockfInstance, clockfMesh);
}
