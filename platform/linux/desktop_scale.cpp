/*
 * Turns desktop settings held as text into one DPI number. desktopDpi gathers the raw inputs from
 * X, the environment and SDL; desktopScaleDpi decides among them using its arguments alone. The
 * two parsers write their output only on success, so a missing or malformed source leaves the
 * caller's fallback in place.
 */
#include "platform/linux/desktop_scale.h"

#include <SDL.h>
#ifdef VELTRANE_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr float kDefaultDpi = 96.0f;
constexpr float kMinDpi = 72.0f;
constexpr float kMaxDpi = 384.0f;

// A whole positive number or one with a fraction; nothing after it.
bool positive(const char* text, float* out) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Written as !(value > 0) so that NaN fails too; the upper bound turns away infinity.
    if (*end != '\0' || !(value > 0.0f) || value > 1e6f) return false;
    *out = value;
    return true;
}

// The value of "Xft.dpi:" in the resource manager's lines.
bool xftDpi(const char* resources, float* out) {
    if (resources == nullptr) return false;
    static const char name[] = "Xft.dpi";
    bool found = false;
    for (const char* line = resources; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
        const char* p = line;
        while (p < line + length && (*p == ' ' || *p == '\t')) ++p;
        // sizeof name is 8, the terminator included, so the rest of the line needs at least 9
        // characters: the name, a colon and one more, as in "Xft.dpi:9".
        if (static_cast<size_t>(line + length - p) > sizeof name && std::strncmp(p, name, sizeof name - 1) == 0) {
            const char* colon = p + sizeof name - 1;
            while (colon < line + length && (*colon == ' ' || *colon == '\t')) ++colon;
            float value = 0;
            // The last setting wins, as in the resource manager.
            if (colon < line + length && *colon == ':' &&
                positive(std::string(colon + 1, line + length).c_str(), &value)) {
                *out = value;
                found = true;
            }
        }
        line = end != nullptr ? end + 1 : line + length;
    }
    return found;
}

}  // namespace

float desktopScaleDpi(const char* resources, const char* gdkScale, const char* qtScaleFactor, float sdlDpi) {
    float dpi = kDefaultDpi, scale = 0;
    if (!xftDpi(resources, &dpi)) {
        // GDK_SCALE=2 gives 192. An unusable GDK_SCALE falls through to QT_SCALE_FACTOR, and a
        // scale of 5 gives 480, which the clamp cuts to 384.
        if (positive(gdkScale, &scale) || positive(qtScaleFactor, &scale)) dpi = kDefaultDpi * scale;
        else if (sdlDpi > 0.0f) dpi = sdlDpi;
    }
    return SDL_clamp(dpi, kMinDpi, kMaxDpi);
}

float desktopDpi() {
    std::string resources;
    bool haveResources = false;
#ifdef VELTRANE_HAVE_X11
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0') {
        if (Display* x = XOpenDisplay(nullptr)) {
            if (const char* text = XResourceManagerString(x)) {
                // Copied because the string belongs to the connection and goes with XCloseDisplay.
                resources = text;
                haveResources = true;
            }
            XCloseDisplay(x);
        }
    }
#endif
    float sdlDpi = 0, hdpi = 0, vdpi = 0;
    // The first value SDL fills in is the diagonal DPI; it is replaced by the vertical one, or by
    // 0 for "unknown".
    if (SDL_GetDisplayDPI(0, &sdlDpi, &hdpi, &vdpi) != 0 || !(vdpi > 0)) sdlDpi = 0;
    else sdlDpi = vdpi;
    return desktopScaleDpi(haveResources ? resources.c_str() : nullptr, std::getenv("GDK_SCALE"),
                           std::getenv("QT_SCALE_FACTOR"), sdlDpi);
}
