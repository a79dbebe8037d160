/*
 * Opens a short-lived connection of its own to the compositor, lets the registry callback set one
 * flag during a round trip, and turns that flag into the answer.
 */
#include "platform/linux/wayland_seat.h"

#ifdef VELTRANE_HAVE_WAYLAND

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace {

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

// Does nothing but must exist: libwayland aborts when an event arrives whose listener entry is
// null.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

}  // namespace

WaylandSeat waylandSeat(const char* display) {
    wl_display* connection = wl_display_connect(display);
    if (connection == nullptr) return WaylandSeat::unreachable;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(connection);
    // Stays this way if the registry or the round trip fails, so missing is returned only after a
    // completed exchange.
    WaylandSeat result = WaylandSeat::unreachable;
    if (registry != nullptr) {
        wl_registry_add_listener(registry, &registryListener, &seat);
        // One round trip: the compositor announces all its globals at once.
        if (wl_display_roundtrip(connection) >= 0) result = seat ? WaylandSeat::present : WaylandSeat::missing;
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(connection);
    return result;
}

#else

// SDL built without Wayland never tries it.
WaylandSeat waylandSeat(const char*) { return WaylandSeat::present; }

#endif
