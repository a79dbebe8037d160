// The graphics layer: a thin immediate-mode layer over our Glide device.
#pragma once

#include <cstdint>

#include "gfx/vertex.h"
#include "glide/glide.h"
#include "platform/win32.h"

// --- Device and render state ---------------------------------------------

struct RenderState {
    uint8_t red, green, blue, alpha;
    float viewDistance;
    float shiftX;
    float shiftY;
    float rotationX;  // degrees, applied first
    float rotationZ;  // applied second
    float rotationY;  // applied third
    float centerX, centerY;
};

// The window the device opens on, set by the shell before gfxInit.
extern HWND saverWindow;
extern RenderState renderState;
extern FxI32 depthRange[2];  // smallest and largest W-buffer value

bool gfxInit();
void gfxShutdown();
void gfxClear();
void gfxSwap();
void gfxSetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void gfxSetViewDistance(float distance);
void gfxSetShiftX(float shift);
void gfxSetShiftY(float shift);
void gfxSetRotationX(float degrees);
void gfxSetRotationY(float degrees);
void gfxSetRotationZ(float degrees);
void gfxSetTexturing(uint8_t flag);
void gfxSetAdditive(uint8_t flag);
void gfxErrorHandler(const char* message, FxBool fatal);

// --- Vertex projection ---------------------------------------------------

// Fifteen floats in the layout declared to Glide.
struct ScreenVertex {
    float x, y;
    float reserved0;
    float q;
    float r, g, b, a;
    float reserved1;
    float s, t;
    float reserved2[4];
};
static_assert(sizeof(ScreenVertex) == 60, "ScreenVertex is declared to Glide");

void gfxProject(const MeshVertex& in, ScreenVertex& out);

// --- Primitive batcher and mesh drawing ---------------------------------

void gfxBegin(int32_t size);
void gfxVertex(float x, float y, float z, float u, float v);
void gfxEnd();
// Draws the triangles of a mesh's vertex array (triangle t is vertices 3t,
// 3t + 1, 3t + 2) while the frame's mesh budget lasts: the meshes of one
// frame may cover the screen at most some sixteen times, so that no mesh data
// can make a frame take seconds.
void gfxDrawMesh(const MeshVertex* vertices, int32_t numVertices);
// A new frame's mesh budget; gfxSwap and gfxInit call it.
void gfxMeshBudgetReset();
// A quad of corners already projected, drawn as a run of quads draws one.
void gfxDrawQuad(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d);

// A refused primitive size and a spent mesh budget are reported once; this
// lets the lines be written again.
void gfxReportsReset();

// --- Textures and palettes ----------------------------------------------

enum : uint8_t {
    GFX_TEX_P8 = 20,
    GFX_TEX_P8B = 21,
    GFX_TEX_A8 = 22,
    GFX_TEX_AP88 = 23,
};

struct TextureSlot {
    GrTexInfo info;  // smallLodLog2, largeLodLog2, aspectRatioLog2, format, data
    FxU32 startAddress;
};

extern TextureSlot textureSlots[64];
extern FxU32 textureNext;
extern const uint32_t* palettes[64];

void gfxResetTextureMemory();
void gfxDefineSquareTexture(uint16_t slot, uint8_t kind, const void* texels);
void gfxDefineWideTexture(uint16_t slot, uint8_t kind, const void* texels);
void gfxUploadTexture(uint16_t slot, const void* texels);
void gfxUseTexture(uint16_t slot);
void gfxSetPalette(uint16_t slot, const uint32_t* palette);
void gfxUsePalette(uint16_t slot);
