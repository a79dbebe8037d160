// A recording stand-in for the Glide device: every call is kept, in order,
// with its arguments, so tests can compare exact call sequences.
#pragma once

#include <string>
#include <vector>

#include "gfx/gfx.h"

struct GlideCall {
    std::string text;                     // name and integer arguments, e.g. "grCullMode(0)"
    std::vector<ScreenVertex> vertices;   // copies, for grDrawPoint / grDrawTriangle
    GrTexInfo info = {};                  // copy, for the texture calls
    const void* data = nullptr;           // texel or palette pointer
};

struct FakeGlide {
    std::vector<GlideCall> calls;
    GrContext_t winOpenResult = 1;
    FxU32 texMinAddress = 0x1000;
    FxU32 texMemPadding = 0;  // added to every reported texture size
    FxI32 depthMinMax[2] = {0, 0xFFFF};
    GrErrorCallbackFnc_t errorCallback = nullptr;

    void reset() { *this = FakeGlide(); }
    std::vector<std::string> texts() const;
    // The calls whose text starts with prefix.
    std::vector<const GlideCall*> named(const std::string& prefix) const;
};

extern FakeGlide fakeGlide;

// OutputDebugStringA stand-in: every text in order.
extern std::vector<std::string> debugTexts;
