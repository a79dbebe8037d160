// Everything loaded once at start-up: images, palettes, texture slots,
// meshes and their instances, and the built-in fire palettes.
#pragma once

#include <cstdint>

#include "assets/mesh.h"
#include "platform/win32.h"

// The folder the nine data files are read from, set by the shell.
extern char dataDirectory[MAX_PATH];

extern const uint8_t fireColours[256][4];  // r, g, b, fourth byte
extern uint32_t firePalette[256];
extern uint32_t coolFirePalette[256];
extern uint32_t logoPalette[256];
extern uint32_t clockPalette[256];
extern uint32_t handPalette[256];

extern uint8_t logoPixels[256 * 128];
extern uint8_t titlePixels[256 * 128];
extern uint8_t clockPixels[128 * 128];
extern uint8_t handPixels[128 * 128];
extern uint8_t flarePixels[128 * 128];

extern Mesh handMesh;
extern Mesh clkMesh;
extern Mesh geoMesh;
extern Mesh clockfMesh;

extern MeshInstance geoInstanceA;
extern MeshInstance geoInstanceB;
extern MeshInstance clkInstance;
extern MeshInstance minuteHand;
extern MeshInstance hourHand;
extern MeshInstance clockfInstance;

void assetsLoad();
