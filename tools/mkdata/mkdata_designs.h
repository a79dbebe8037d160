// The nine data files, each made from the constants of mkdata_design.h.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/mesh.h"
#include "tools/mkdata/mkdata_image.h"

// Images; the lettered ones need an open font and return false without it.
bool designLogo(IndexedImage& out);                // kessorin.pcx
bool designTitle(std::vector<uint8_t>& grey);      // veltrane.tga
bool designClock(IndexedImage& out);               // clock.pcx
IndexedImage designHand();                         // hand.pcx
std::vector<uint8_t> designFlare();                // flare.tga

// Meshes as .msh records.
std::vector<MeshVertex> designDial();              // clockf.msh
std::vector<MeshVertex> designHandMesh();          // hand.msh
std::vector<MeshVertex> designBody();              // clk.msh
std::vector<MeshVertex> designGeo();               // geo.msh
