// The device: opening and closing, modes, buffer clear and swap, grGet,
// error reports, reading the colour buffers back.
//
// Every gr* call made while no device is open is ignored (grGet and the
// texture-memory queries still answer, since their answers do not depend on
// an open device). grGlideShutdown closes an open device and is harmless at
// any other time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "glide/internal.h"
#include "platform/win32.h"

// Holds the one device record that the calls here change and the pixel loops are set up from.
// Opening picks a presenter, sizes the buffers and resets the modes; after that, most mode calls
// just store a setting and raise stateDirty. glideUpdateShade turns the stored settings into
// constants, masks and a choice of loop, then lowers the flag. Drawing and clears go to the buffer
// opposite dev.front; a swap flips that index, shows the finished buffer and then matches the
// buffers to the window. Two sizes run through the code: the mode's, in which clip windows are
// given, and the render size of the buffers.
GlideDevice glideDevice;

namespace {

// These settings live outside GlideDevice, so closing a device leaves them alone and they apply to
// the next one too.
GrErrorCallbackFnc_t errorCallback = nullptr;
GlideSwapHook swapHook = nullptr;
void* swapHookUser = nullptr;
bool offscreenWindows = false;
// Starts at 1 because 0 is what a failed open returns.
GrContext_t nextContext = 1;
bool nativeResolution = true;

// Windows larger than this are drawn at the largest 4:3 picture that fits
// in it and scaled up by the presenter: 5760 x 4320, 300 MB of buffers.
constexpr int kMaxWindowW = 7680, kMaxWindowH = 4320;

GlideDevice& dev = glideDevice;

// For settings that glideUpdateShade copies into the shade or uses to choose a loop; a change to
// one of them without this would leave drawing on the old values.
void markDirty() { dev.stateDirty = true; }

// Leaves both outputs untouched when the resolution is not one of the two modes.
bool resolutionSize(GrScreenResolution_t resolution, int* width, int* height) {
    switch (resolution) {
        case GR_RESOLUTION_640x480: *width = 640; *height = 480; return true;
        case GR_RESOLUTION_800x600: *width = 800; *height = 600; return true;
        default: return false;
    }
}

// Binning is closed first, while the buffers and texture memory that queued work refers to still
// exist. Assigning a fresh GlideDevice at the end clears the open flag, the modes and the record
// of notes already reported.
void releaseDevice() {
    glideBinClose();
    if (dev.presenter) dev.presenter->close();
    // Swapping with an empty temporary gives the memory back at once; clear() would keep the
    // capacity.
    std::vector<uint32_t>().swap(dev.colorStore);
    std::vector<float>().swap(dev.depth);
    glideTextureRelease();
    dev = GlideDevice();
}

// The clip window in render pixels: those whose centres lie inside the
// asked rectangle once mapped, as for the triangles' own edges.
void mapClip() {
    auto edge = [](FxU32 c, double scale, int limit) {
        // Pixel i has its centre at i + 0.5, so the first one at or past the edge is ceil(edge -
        // 0.5). With a scale of 1.5, an asked edge of 101 maps to 151.5 and gives 151. The same
        // rounding serves minimum and maximum, and the maximum is exclusive, so two clip windows
        // that share an edge neither overlap nor leave a gap.
        const int v = int(std::ceil(double(c) * scale - 0.5));
        return v < 0 ? 0 : v > limit ? limit : v;
    };
    dev.clipMinX = edge(dev.clipAsked[0], dev.mapX, dev.width);
    dev.clipMinY = edge(dev.clipAsked[1], dev.mapY, dev.height);
    dev.clipMaxX = edge(dev.clipAsked[2], dev.mapX, dev.width);
    dev.clipMaxY = edge(dev.clipAsked[3], dev.mapY, dev.height);
}

// The buffers' size for a window: the mode's letterbox rectangle in it, or
// the mode's own size without native resolution or a usable window.
void renderSizeFor(int windowW, int windowH, int* width, int* height) {
    *width = dev.modeWidth;
    *height = dev.modeHeight;
    // The outputs already hold the mode's size, so each early return here falls back to it.
    if (!dev.native || windowW <= 0 || windowH <= 0) return;
    const GlideRect r = glideLetterbox(std::min(windowW, kMaxWindowW), std::min(windowH, kMaxWindowH),
                                       dev.modeWidth, dev.modeHeight);
    // A very narrow or flat window can leave a rectangle with no pixels, which would make empty
    // buffers.
    if (r.w <= 0 || r.h <= 0) return;
    *width = r.w;
    *height = r.h;
}

// Made at open and again only when the window's size changes, between
// frames; both colour buffers start black and the depth buffer farthest.
// Without the memory for them the device draws at the mode's size.
void sizeBuffers(int width, int height) {
    // The full size is tried inside the try block, so that a failed allocation can still change
    // width and height before anything is derived from them.
    try {
        const size_t pixels = size_t(width) * size_t(height);
        dev.colorStore.assign(pixels * 2, 0u);
        dev.depth.assign(pixels, INFINITY);
    } catch (const std::bad_alloc&) {
        char text[128];
        std::snprintf(text, sizeof text, "glide: no memory for %d x %d buffers; drawing at %d x %d", width, height,
                      dev.modeWidth, dev.modeHeight);
        glideReport(text);
        width = dev.modeWidth;
        height = dev.modeHeight;
    }
    dev.width = width;
    dev.height = height;
    dev.mapped = width != dev.modeWidth || height != dev.modeHeight;
    // Factors from mode coordinates to render pixels: 5760 x 4320 buffers for a 640 x 480 mode
    // give 9 in both directions.
    dev.mapX = double(width) / dev.modeWidth;
    dev.mapY = double(height) / dev.modeHeight;
    const size_t pixels = size_t(width) * size_t(height);
    // After a successful assign this keeps the size; after a failed one it brings either vector,
    // whatever size it was left with, to the mode's size. The fills are needed because resize
    // keeps old contents.
    dev.colorStore.resize(pixels * 2);
    std::fill(dev.colorStore.begin(), dev.colorStore.end(), 0u);
    dev.depth.resize(pixels);
    std::fill(dev.depth.begin(), dev.depth.end(), INFINITY);
    // Both colour buffers share one block, the second starting one picture further on. The
    // pointers have to be taken after the last resize, which may move the block.
    dev.buffers[0] = dev.colorStore.data();
    dev.buffers[1] = dev.colorStore.data() + pixels;
    dev.front = 0;
    // The clip window asked for stays in mode coordinates, so it can be mapped again to the new
    // size without the caller setting it again.
    mapClip();
    // The shade holds raw buffer pointers and the stride, all of which are stale now.
    dev.stateDirty = true;
}

// Called once per frame, after it has been shown.
void followWindow() {
    int windowW = 0, windowH = 0, width = 0, height = 0;
    dev.presenter->windowSize(&windowW, &windowH);
    renderSizeFor(windowW, windowH, &width, &height);
    // Without this return every frame would clear both colour buffers and the depth buffer, since
    // sizeBuffers always starts them afresh.
    if (width == dev.width && height == dev.height) return;
    glideBinResize(width, height);
    sizeBuffers(width, height);
}

// Resets every mode to the device's defaults.
void resetModes() {
    // Needs the mode's size and the render size to be set already, since mapClip uses both.
    dev.clipAsked[0] = dev.clipAsked[1] = 0;
    dev.clipAsked[2] = FxU32(dev.modeWidth);
    dev.clipAsked[3] = FxU32(dev.modeHeight);
    mapClip();
    dev.offXY = 0;
    // An offset of -1 marks a vertex parameter as absent, the same value grVertexLayout stores
    // when one is disabled. Positions have no such state and start at offset 0.
    dev.offRGB = dev.offA = dev.offQ = dev.offST0 = -1;
    dev.cullMode = GR_CULL_DISABLE;
    dev.colorSource = GlideColorSource::Iterated;
    dev.colorUsesTexture = false;
    dev.alphaUsesTexture = false;
    // Full alpha, so that an alpha test set once keeps passing the pixels
    // whose alpha comes from the constant colour.
    dev.constantColor = 0xFFFFFFFFu;
    dev.depthMode = GR_DEPTHBUFFER_DISABLE;
    dev.depthFunc = GR_CMP_LESS;
    dev.depthMask = false;
    dev.rgbMask = dev.alphaMask = true;
    dev.additive = false;
    dev.alphaFunc = GR_CMP_ALWAYS;
    dev.alphaRef = 0;
    dev.bilinear = false;
    markDirty();
}

// Resolution and presenter are checked before an earlier device is closed, so a bad argument
// leaves that device running. If the presenter then refuses the window, the earlier device is
// already gone and no device is open.
GrContext_t openDevice(const GlidePresenter* presenter, uintptr_t window, GrScreenResolution_t resolution,
                       GrOriginLocation_t origin, GrColorFormat_t colorFormat) {
    int width = 0, height = 0;
    if (!resolutionSize(resolution, &width, &height)) {
        glideReport("grSstWinOpen: unsupported resolution (use GR_RESOLUTION_640x480 or GR_RESOLUTION_800x600)");
        return 0;
    }
    if (!presenter) {
        glideReport("grSstWinOpen: the window handle is not a window");
        return 0;
    }
    if (dev.open) {
        glideReport("grSstWinOpen: a device is already open; closing it first");
        releaseDevice();
    }
    if (!presenter->open(window, width, height)) {
        glideReport("grSstWinOpen: the window cannot show frames");
        return 0;
    }
    dev.open = true;
    dev.presenter = presenter;
    dev.modeWidth = width;
    dev.modeHeight = height;
    // Taken once per open: a later glideSetNativeResolution affects the next device, not this one.
    dev.native = nativeResolution;
    dev.originLowerLeft = origin != GR_ORIGIN_UPPER_LEFT;
    dev.colorFormat = colorFormat;
    int windowW = 0, windowH = 0, renderW = 0, renderH = 0;
    presenter->windowSize(&windowW, &windowH);
    renderSizeFor(windowW, windowH, &renderW, &renderH);
    sizeBuffers(renderW, renderH);
    // Uses dev.width and dev.height rather than renderW and renderH, because sizeBuffers may have
    // fallen back to the mode's size.
    glideBinOpen(dev.width, dev.height);
    glideTextureReset();
    resetModes();
    return nextContext++;
}

// GrColor_t in the format the device was opened with, as 0x00RRGGBB.
uint32_t colorToRgb(GrColor_t c) {
    // The colour's own alpha is dropped in every format. In ABGR, 0xFF112233 has red in its low
    // byte and becomes 0x332211; in BGRA, 0x11223344 has blue in its top byte and also becomes
    // 0x332211. An unknown format is read as ARGB.
    switch (dev.colorFormat) {
        case GR_COLORFORMAT_ABGR: return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
        case GR_COLORFORMAT_RGBA: return c >> 8;
        case GR_COLORFORMAT_BGRA: return ((c >> 24) & 0xFFu) | ((c >> 8) & 0xFF00u) | ((c << 8) & 0xFF0000u);
        default: return c & 0xFFFFFFu;
    }
}

// A compare function as the three orderings it accepts.
void compareSet(GrCmpFnc_t f, bool* less, bool* equal, bool* greater) {
    *less = f == GR_CMP_LESS || f == GR_CMP_LEQUAL || f == GR_CMP_NOTEQUAL || f == GR_CMP_ALWAYS;
    *equal = f == GR_CMP_EQUAL || f == GR_CMP_LEQUAL || f == GR_CMP_GEQUAL || f == GR_CMP_ALWAYS;
    *greater = f == GR_CMP_GREATER || f == GR_CMP_GEQUAL || f == GR_CMP_NOTEQUAL || f == GR_CMP_ALWAYS;
}

// A range check is enough because the compare functions are consecutive values from NEVER to
// ALWAYS.
bool validCompare(GrCmpFnc_t f) { return f >= GR_CMP_NEVER && f <= GR_CMP_ALWAYS; }

}  // namespace

bool glideDrawing = true;

void glideSetDrawing(bool drawing) { glideDrawing = drawing; }

// FXFALSE tells the callback that the error is not fatal; every report made here is of that kind.
void glideReport(const char* text) {
    if (errorCallback) {
        errorCallback(text, FXFALSE);
    } else {
        OutputDebugStringA(text);
        OutputDebugStringA("\n");
    }
}

// The flags belong to the device, so a note can appear again after a close and a new open. Some
// notes are shared by several messages, and then the first one reported silences the others.
void glideReportOnce(GlideNote note, const char* text) {
    if (dev.reported[note]) return;
    dev.reported[note] = true;
    glideReport(text);
}

void glideSetOffscreenWindows(bool offscreen) { offscreenWindows = offscreen; }

void glideSetSwapHook(GlideSwapHook hook, void* user) {
    swapHook = hook;
    swapHookUser = user;
}

// Goes straight to openDevice because there is no window: grSstWinOpen would turn down the handle
// 0.
GrContext_t glideOpenOffscreen(GrScreenResolution_t resolution) {
    return openDevice(glidePresenterOffscreen(), 0, resolution, GR_ORIGIN_LOWER_LEFT, GR_COLORFORMAT_RGBA);
}

void glideSetNativeResolution(bool native) { nativeResolution = native; }

void glideRenderSize(int* width, int* height) {
    *width = dev.open ? dev.width : 0;
    *height = dev.open ? dev.height : 0;
}

extern "C" {

void grGlideInit(void) {}

void grGlideShutdown(void) {
    if (dev.open) releaseDevice();
}

void grSstSelect(int) {}

GrContext_t grSstWinOpen(uintptr_t hWnd, GrScreenResolution_t screenResolution, GrScreenRefresh_t refreshRate,
                         GrColorFormat_t colorFormat, GrOriginLocation_t originLocation, int nColBuffers,
                         int nAuxBuffers) {
    if (hWnd == 0) {
        glideReport("grSstWinOpen: no window");
        return 0;
    }
    const GlidePresenter* presenter = offscreenWindows ? glidePresenterOffscreen() : glidePresenterForWindow(hWnd);
    GrContext_t context = openDevice(presenter, hWnd, screenResolution, originLocation, colorFormat);
    if (!context) return 0;
    // These notes have to follow openDevice: closing an earlier device clears the record of
    // reported notes, so one made before it could be repeated.
    if (nColBuffers != 2 || nAuxBuffers != 1)
        glideReportOnce(kNoteBuffers, "grSstWinOpen: this device always has two colour buffers and a depth buffer");
    if (refreshRate != GR_REFRESH_60Hz)
        glideReportOnce(kNoteRefresh, "grSstWinOpen: frames are paced at 60 Hz whatever refresh is asked");
    if (colorFormat < GR_COLORFORMAT_ARGB || colorFormat > GR_COLORFORMAT_BGRA)
        glideReportOnce(kNoteColorFormat, "grSstWinOpen: unknown colour format; colours are taken as ARGB");
    if (originLocation != GR_ORIGIN_LOWER_LEFT && originLocation != GR_ORIGIN_UPPER_LEFT)
        glideReportOnce(kNoteOrigin, "grSstWinOpen: unknown origin; using the lower left");
    return context;
}

void grErrorSetCallback(GrErrorCallbackFnc_t fnc) { errorCallback = fnc; }

void grCoordinateSpace(GrCoordinateSpaceMode_t mode) {
    if (!dev.open) return;
    if (mode != GR_WINDOW_COORDS)
        glideReportOnce(kNoteCoordSpace, "grCoordinateSpace: only window coordinates are supported");
}

void grVertexLayout(FxU32 param, FxI32 offset, FxU32 mode) {
    if (!dev.open) return;
    // The offset is checked only when a parameter is being enabled. A value such as 6 fails
    // because 6 & 3 is 2, so it is not on a 4-byte boundary.
    if (mode == GR_PARAM_ENABLE && (offset < 0 || offset > 1024 || (offset & 3))) {
        glideReportOnce(kNoteVertexLayout, "grVertexLayout: offset must be a multiple of 4 from 0 to 1024; ignored");
        return;
    }
    const int value = mode == GR_PARAM_ENABLE ? offset : -1;
    markDirty();
    switch (param) {
        case GR_PARAM_XY: dev.offXY = value < 0 ? 0 : value; break;  // positions always come from somewhere
        case GR_PARAM_RGB: dev.offRGB = value; break;
        case GR_PARAM_A: dev.offA = value; break;
        case GR_PARAM_Q: dev.offQ = value; break;
        case GR_PARAM_ST0: dev.offST0 = value; break;
        default:
            glideReportOnce(kNoteVertexLayout, "grVertexLayout: only XY, RGB, A, Q and ST0 are used; ignored");
            break;
    }
}

void grCullMode(GrCullMode_t mode) {
    if (!dev.open) return;
    glideSetupDrain();  // staged triangles are culled as they came
    if (mode < GR_CULL_DISABLE || mode > GR_CULL_POSITIVE) {
        glideReportOnce(kNoteCullMode, "grCullMode: unknown mode; culling off");
        mode = GR_CULL_DISABLE;
    }
    // No stateDirty here, since glideUpdateShade takes nothing from the cull mode; the drain above
    // is what separates old triangles from new ones.
    dev.cullMode = mode;
}

void grClipWindow(FxU32 minx, FxU32 miny, FxU32 maxx, FxU32 maxy) {
    if (!dev.open) return;
    glideSetupDrain();  // and clipped
    // Limits are in mode pixels, whatever size the buffers have. Capping them to the mode also
    // keeps the mapped values in mapClip within the range of int.
    const FxU32 w = FxU32(dev.modeWidth), h = FxU32(dev.modeHeight);
    dev.clipAsked[0] = minx < w ? minx : w;
    dev.clipAsked[1] = miny < h ? miny : h;
    dev.clipAsked[2] = maxx < w ? maxx : w;
    dev.clipAsked[3] = maxy < h ? maxy : h;
    // A reversed window becomes an empty one: a minimum of 300 with a maximum of 100 ends as 300
    // to 300, which contains no pixel.
    if (dev.clipAsked[2] < dev.clipAsked[0]) dev.clipAsked[2] = dev.clipAsked[0];
    if (dev.clipAsked[3] < dev.clipAsked[1]) dev.clipAsked[3] = dev.clipAsked[1];
    mapClip();
}

// The W-buffer holds w = 1/q as a float. The range reported is that of a
// 16-bit board; a clear to the largest value means "farthest" (infinitely
// far), any other value is that w.
FxU32 grGet(FxU32 pname, FxU32 plength, FxI32* params) {
    if (pname != GR_WDEPTH_MIN_MAX) {
        glideReportOnce(kNoteGet, "grGet: only GR_WDEPTH_MIN_MAX is answered");
        return 0;
    }
    // plength counts bytes, and two 4-byte values are written; the return value is the number of
    // bytes stored, 0 on failure.
    if (!params || plength < 8) {
        glideReportOnce(kNoteGet, "grGet: GR_WDEPTH_MIN_MAX needs 8 bytes");
        return 0;
    }
    params[0] = 0;
    params[1] = 0xFFFF;
    return 8;
}

void grDepthBufferMode(GrDepthBufferMode_t mode) {
    if (!dev.open) return;
    if (mode == GR_DEPTHBUFFER_ZBUFFER) {
        glideReportOnce(kNoteDepthMode, "grDepthBufferMode: no Z-buffer; W-buffering instead");
        mode = GR_DEPTHBUFFER_WBUFFER;
    } else if (mode != GR_DEPTHBUFFER_DISABLE && mode != GR_DEPTHBUFFER_WBUFFER) {
        glideReportOnce(kNoteDepthMode, "grDepthBufferMode: unknown mode; depth buffer off");
        mode = GR_DEPTHBUFFER_DISABLE;
    }
    dev.depthMode = mode;
    markDirty();
}

void grDepthBufferFunction(GrCmpFnc_t function) {
    if (!dev.open) return;
    if (!validCompare(function)) {
        glideReportOnce(kNoteDepthFunc, "grDepthBufferFunction: unknown function; GR_CMP_LESS instead");
        function = GR_CMP_LESS;
    }
    dev.depthFunc = function;
    markDirty();
}

void grDepthMask(FxBool mask) {
    if (!dev.open) return;
    dev.depthMask = mask != FXFALSE;
    markDirty();
}

// Gathers the whole clear into a GlideClear by value and passes it to glideBinClear, so mode
// changes made afterwards do not alter it. The clip window and the colour, alpha and depth masks
// all limit what is cleared.
void grBufferClear(GrColor_t color, GrAlpha_t alpha, FxU32 depth) {
    if (!dev.open || !glideDrawing) return;
    GlideClear c;
    c.buffer = dev.front ^ 1;
    c.target = dev.buffers[c.buffer];
    c.depth = dev.depth.data();
    c.stride = dev.width;
    c.x0 = dev.clipMinX;
    c.x1 = dev.clipMaxX;
    c.y0 = dev.clipMinY;
    c.y1 = dev.clipMaxY;
    c.value = colorToRgb(color) | (uint32_t(alpha) << 24);
    // Bits of the old pixel that survive, the inverse of the shade's writeMask. With colour writes
    // on and alpha writes off this is 0xFF000000.
    c.keep = (dev.rgbMask ? 0u : 0x00FFFFFFu) | (dev.alphaMask ? 0u : 0xFF000000u);
    // 0xFFFF and above become infinity, the value sizeBuffers also starts with, so under
    // GR_CMP_LESS any finite w passes against a cleared pixel. A depth of 100 is stored as 100.0.
    c.w = depth >= 0xFFFFu ? INFINITY : float(depth);
    // Only the mask counts here: unlike drawing, a clear can write depth while depth buffering is
    // disabled.
    c.depthMask = dev.depthMask;
    glideBinClear(c);
}

// Exchanges the buffers, shows the new front buffer and waits for the next
// 60 Hz frame time (swapInterval frames; 0 does not wait).
void grBufferSwap(FxU32 swapInterval) {
    if (!dev.open) return;
    if (swapInterval > 4) {
        glideReportOnce(kNoteSwapInterval, "grBufferSwap: swap interval above 4; using 4");
        swapInterval = 4;
    }
    // Queued triangles belong to the current back buffer and must be in it before the index flips
    // and it is shown.
    glideBinFlush();
    dev.front ^= 1;
    // The shade still points at the buffer that has just become the front one.
    markDirty();
    dev.presenter->present(dev.buffers[dev.front], dev.width, dev.height, dev.originLowerLeft, int(swapInterval));
    if (swapHook) swapHook(swapHookUser);
    // Comes after the hook because a change of size blanks both buffers; until then the hook can
    // still read the frame just shown.
    if (dev.open) followWindow();  // the hook may have closed the device
}

// Reduces the combine to two settings: which colour is used and whether it is multiplied by the
// texel. The variable known only decides whether a note is reported; an unsupported request still
// sets both and draws.
void grColorCombine(GrCombineFunction_t function, GrCombineFactor_t factor, GrCombineLocal_t local,
                    GrCombineOther_t other, FxBool invert) {
    if (!dev.open) return;
    markDirty();
    const bool localKnown = local == GR_COMBINE_LOCAL_ITERATED || local == GR_COMBINE_LOCAL_CONSTANT;
    const GlideColorSource localSource =
        local == GR_COMBINE_LOCAL_CONSTANT ? GlideColorSource::Constant : GlideColorSource::Iterated;
    bool known = invert == FXFALSE && localKnown;
    if (function == GR_COMBINE_FUNCTION_ZERO) {
        dev.colorSource = GlideColorSource::Zero;
        dev.colorUsesTexture = false;
    } else if (function == GR_COMBINE_FUNCTION_LOCAL) {
        dev.colorSource = localSource;
        dev.colorUsesTexture = false;
    } else if (function == GR_COMBINE_FUNCTION_SCALE_OTHER && other == GR_COMBINE_OTHER_TEXTURE) {
        // texel x factor, factor being the local colour or one.
        dev.colorUsesTexture = true;
        // Multiplying the texel by white leaves it unchanged, so a factor of one needs no case of
        // its own in the loops.
        if (factor == GR_COMBINE_FACTOR_ONE) {
            dev.colorSource = GlideColorSource::White;
        } else {
            known = known && factor == GR_COMBINE_FACTOR_LOCAL;
            dev.colorSource = localSource;
        }
    } else if (function == GR_COMBINE_FUNCTION_SCALE_OTHER && factor == GR_COMBINE_FACTOR_ONE &&
               (other == GR_COMBINE_OTHER_ITERATED || other == GR_COMBINE_OTHER_CONSTANT)) {
        dev.colorSource =
            other == GR_COMBINE_OTHER_CONSTANT ? GlideColorSource::Constant : GlideColorSource::Iterated;
        dev.colorUsesTexture = false;
    } else {
        known = false;
        dev.colorSource = GlideColorSource::Iterated;
        dev.colorUsesTexture = other == GR_COMBINE_OTHER_TEXTURE;
    }
    if (!known)
        glideReportOnce(kNoteColorCombine,
                        "grColorCombine: unsupported combine; using the iterated colour (times the texel when "
                        "the other input is the texture)");
}

// Alpha has two possible sources, the texel or the constant colour. Every form other than the ones
// matched here, including any inverted one, ends with the constant.
void grAlphaCombine(GrCombineFunction_t function, GrCombineFactor_t factor, GrCombineLocal_t local,
                    GrCombineOther_t other, FxBool invert) {
    if (!dev.open) return;
    markDirty();
    const bool scaleOne = function == GR_COMBINE_FUNCTION_SCALE_OTHER && factor == GR_COMBINE_FACTOR_ONE;
    if (scaleOne && other == GR_COMBINE_OTHER_TEXTURE && invert == FXFALSE) {
        dev.alphaUsesTexture = true;
    } else if ((scaleOne && other == GR_COMBINE_OTHER_CONSTANT && invert == FXFALSE) ||
               (function == GR_COMBINE_FUNCTION_LOCAL && local == GR_COMBINE_LOCAL_CONSTANT && invert == FXFALSE)) {
        dev.alphaUsesTexture = false;
    } else {
        glideReportOnce(kNoteAlphaCombine, "grAlphaCombine: unsupported combine; alpha from the constant colour");
        dev.alphaUsesTexture = false;
    }
}

void grColorMask(FxBool rgb, FxBool alpha) {
    if (!dev.open) return;
    dev.rgbMask = rgb != FXFALSE;
    dev.alphaMask = alpha != FXFALSE;
    markDirty();
}

void grAlphaBlendFunction(GrAlphaBlendFnc_t rgbSf, GrAlphaBlendFnc_t rgbDf, GrAlphaBlendFnc_t alphaSf,
                          GrAlphaBlendFnc_t alphaDf) {
    if (!dev.open) return;
    markDirty();
    const bool known = rgbSf == GR_BLEND_ONE && (rgbDf == GR_BLEND_ZERO || rgbDf == GR_BLEND_ONE) &&
                       alphaSf == GR_BLEND_ONE && alphaDf == GR_BLEND_ZERO;
    if (!known)
        glideReportOnce(kNoteBlend,
                        "grAlphaBlendFunction: only ONE/ZERO and ONE/ONE colour with ONE/ZERO alpha are "
                        "supported; adding when the destination factor is ONE, replacing otherwise");
    // Only the colour's destination factor decides; the other three just determine whether the
    // note is reported.
    dev.additive = rgbDf == GR_BLEND_ONE;
}

void grAlphaTestFunction(GrCmpFnc_t function) {
    if (!dev.open) return;
    if (!validCompare(function)) {
        glideReportOnce(kNoteAlphaFunc, "grAlphaTestFunction: unknown function; alpha test off");
        function = GR_CMP_ALWAYS;
    }
    dev.alphaFunc = function;
    markDirty();
}

void grAlphaTestReferenceValue(GrAlpha_t value) {
    if (!dev.open) return;
    dev.alphaRef = value;
    markDirty();
}

FxBool grLfbReadRegion(GrBuffer_t srcBuffer, FxU32 srcX, FxU32 srcY, FxU32 srcWidth, FxU32 srcHeight,
                       FxU32 dstStride, void* dstData) {
    if (!dev.open || !dstData) return FXFALSE;
    if (srcBuffer != GR_BUFFER_FRONTBUFFER && srcBuffer != GR_BUFFER_BACKBUFFER) return FXFALSE;
    // The region is measured in render pixels, which differ from the mode's when the picture is
    // scaled. The sums are 64-bit so that they cannot wrap: srcX 0xFFFFFFFF with a width of 2
    // would come to 1 in 32 bits and pass.
    if (uint64_t(srcX) + srcWidth > uint64_t(dev.width) || uint64_t(srcY) + srcHeight > uint64_t(dev.height))
        return FXFALSE;
    // dstStride is in bytes and may be larger than a row; the bytes between rows are left as they
    // were.
    if (uint64_t(dstStride) < uint64_t(srcWidth) * 4u) return FXFALSE;
    glideBinFlush();
    const uint32_t* buffer = dev.buffers[srcBuffer == GR_BUFFER_FRONTBUFFER ? dev.front : dev.front ^ 1];
    for (FxU32 row = 0; row < srcHeight; ++row) {
        // Rows are copied in memory order whatever origin the device was opened with.
        const uint32_t* src = buffer + size_t(srcY + row) * size_t(dev.width) + srcX;
        std::memcpy(static_cast<uint8_t*>(dstData) + size_t(row) * dstStride, src, size_t(srcWidth) * 4u);
    }
    return FXTRUE;
}

}  // extern "C"

// Fills the inner loops' constants and picks the loop for the state.
void glideUpdateShade() {
    // Pixels still pending were set up with the shade as it is.
    glideBinFlushPending();
    // These are copies of raw pointers and the stride, which is why a swap and a change of buffer
    // size both raise stateDirty.
    GlideShade& s = dev.shade;
    s.color = dev.buffers[dev.front ^ 1];
    s.depth = dev.depth.data();
    s.stride = dev.width;
    const bool fetch = dev.colorUsesTexture || dev.alphaUsesTexture;
    // Fetching the view may expand the texture first, so it is done only if colour or alpha uses
    // it. Otherwise s.tex keeps its old contents and GlideFetch::None is chosen below.
    if (fetch) s.tex = glideTextureView();
    // One of this pair is always zero: with texel alpha the constant is 0, otherwise the mask is 0
    // and the constant is the colour's top byte, 128 for 0x80FFFFFF.
    s.texAlphaMask = dev.alphaUsesTexture ? 0xFFu : 0u;
    s.alphaConst = dev.alphaUsesTexture ? 0u : dev.constantColor >> 24;
    s.texRgbOr = dev.colorUsesTexture ? 0u : 0xFFFFFFu;

    // Alpha test as a range of passing alphas: (a - lo) <= span, unsigned,
    // inverted for GR_CMP_NOTEQUAL; lo 256 passes nothing.
    const uint32_t ref = dev.alphaRef;
    // The starting range, 0 to 255, passes every alpha and is what GR_CMP_ALWAYS keeps. An alpha
    // below lo wraps to a huge unsigned number and fails: for GREATER with ref 200, lo is 201 and
    // span 54, so 201 to 255 pass while 200 gives 0xFFFFFFFF.
    s.alphaInvert = false;
    s.alphaLo = 0;
    s.alphaSpan = 255;
    switch (dev.alphaFunc) {
        case GR_CMP_NEVER: s.alphaLo = 256; s.alphaSpan = 0; break;
        case GR_CMP_LESS:
            // With ref 0, ref - 1 would wrap and let every alpha through, although none is less
            // than 0.
            if (ref == 0) { s.alphaLo = 256; s.alphaSpan = 0; } else { s.alphaSpan = ref - 1; }
            break;
        case GR_CMP_EQUAL: s.alphaLo = ref; s.alphaSpan = 0; break;
        case GR_CMP_LEQUAL: s.alphaSpan = ref; break;
        case GR_CMP_GREATER:
            // The same wrap threatens 254 - ref at 255, where no alpha can be greater.
            if (ref == 255) { s.alphaLo = 256; s.alphaSpan = 0; } else { s.alphaLo = ref + 1; s.alphaSpan = 254 - ref; }
            break;
        case GR_CMP_NOTEQUAL: s.alphaLo = ref; s.alphaSpan = 0; s.alphaInvert = true; break;
        case GR_CMP_GEQUAL: s.alphaLo = ref; s.alphaSpan = 255 - ref; break;
        default: break;
    }

    const bool depthOn = dev.depthMode != GR_DEPTHBUFFER_DISABLE;
    compareSet(dev.depthFunc, &s.depthLess, &s.depthEqual, &s.depthGreater);
    // The depth mask alone is not enough; nothing is written while depth buffering is off.
    s.depthWrite = depthOn && dev.depthMask;
    s.add = dev.additive;
    s.writeMask = (dev.rgbMask ? 0x00FFFFFFu : 0u) | (dev.alphaMask ? 0xFF000000u : 0u);

    GlideRasterParams p;
    p.fetch = !fetch ? GlideFetch::None : dev.bilinear ? GlideFetch::Bilinear : GlideFetch::Point;
    // A partial write mask takes precedence over the blend mode, so General covers both adding and
    // replacing; s.add tells which.
    p.blend = s.writeMask != 0xFFFFFFFFu ? GlideBlend::General : dev.additive ? GlideBlend::Add : GlideBlend::Replace;
    p.alphaTest = dev.alphaFunc != GR_CMP_ALWAYS;
    // Off means that no comparison is needed, not that depth is unused: with GR_CMP_ALWAYS,
    // s.depthWrite can still be true.
    p.depth = !depthOn || dev.depthFunc == GR_CMP_ALWAYS ? GlideDepth::Off
              : dev.depthFunc == GR_CMP_LESS             ? GlideDepth::Less
                                                         : GlideDepth::General;
    dev.raster = glideRasterSelect(p);
    // Null when glideWide() offers no wider instructions; dev.raster is chosen from the same
    // parameters either way.
    dev.group = glideWide() ? glideWide()->groupSelect(p) : nullptr;
    dev.stateDirty = false;
    glideBinStateChanged();
}
