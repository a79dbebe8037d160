// SDL's video subsystem on a screen a person can see. SDL itself falls back
// to its offscreen driver when no display answers, which would leave the
// saver running invisibly; so the drivers tried are named here.
#include "platform/linux/sdl_window.h"
#include "platform/linux/wayland_seat.h"
#include "platform/linux/x11_probe.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool drawsNowhere(const char* driver) {
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, name) == 0) return true;
    return false;
}

bool listNamesAny(const char* list, bool (*matches)(const char*)) {
    char copy[128];
    std::snprintf(copy, sizeof copy, "%s", list);
    char* rest = copy;
    while (char* name = strsep(&rest, ","))
        if (matches(name)) return true;
    return false;
}

bool isWayland(const char* driver) { return SDL_strcasecmp(driver, "wayland") == 0; }

// SDL 2.26 crashes starting on a compositor that offers no seat.
bool noSeat(const char* wayland, char* why, size_t size) {
    if (waylandSeat(wayland) != WaylandSeat::missing) return false;
    std::snprintf(why, size, "the Wayland display \"%s\" offers no input seat (no keyboard or mouse)",
                  wayland != nullptr ? wayland : "wayland-0");
    return true;
}

// A variable set to the empty string counts as unset, so an empty DISPLAY is no display.
const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

bool platformVideoStart(char* why, size_t size) {
    const char* chosen = variable("SDL_VIDEODRIVER");
    const char* x11 = variable("DISPLAY");
    const char* wayland = variable("WAYLAND_DISPLAY");
    if (chosen != nullptr && listNamesAny(chosen, drawsNowhere)) {
        std::snprintf(why, size, "SDL_VIDEODRIVER=%s draws on no screen", chosen);
        return false;
    }
    if (chosen != nullptr && listNamesAny(chosen, isWayland) && noSeat(wayland, why, size)) return false;
    if (chosen == nullptr) {
        if (x11 == nullptr && wayland == nullptr) {
            std::snprintf(why, size, "there is no display (WAYLAND_DISPLAY and DISPLAY are not set)");
            return false;
        }
        // Without a seat the X display, when there is one, is used instead.
        if (wayland != nullptr && noSeat(wayland, why, size)) {
            if (x11 == nullptr) return false;
            wayland = nullptr;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 != nullptr && wayland != nullptr ? "wayland,x11"
                                          : x11 != nullptr                      ? "x11"
                                                                                : "wayland");
    }
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started != 0) {
        // SDL's own text for an unreachable X server is not always readable.
        if (chosen != nullptr)
            std::snprintf(why, size, "the video driver SDL_VIDEODRIVER=%s could not start", chosen);
        else if (x11 != nullptr && wayland != nullptr)
            std::snprintf(why, size, "neither the Wayland display \"%s\" nor the X display \"%s\" answers", wayland,
                          x11);
        else if (x11 != nullptr && x11DisplayListens(x11))
            std::snprintf(why, size, "the X display \"%s\" refused the connection: authorization failed (see XAUTHORITY)",
                          x11);
        else if (x11 != nullptr)
            std::snprintf(why, size, "the X display \"%s\" does not answer", x11);
        else
            std::snprintf(why, size, "the Wayland display \"%s\" does not answer", wayland);
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || drawsNowhere(driver)) {
        std::snprintf(why, size, "SDL's video driver %s draws on no screen", driver != nullptr ? driver : "(none)");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}
