// Asks a Wayland compositor, before SDL does, whether it has an input seat.
#pragma once

enum class WaylandSeat {
    present,
    missing,      // the compositor answers but offers no wl_seat
    unreachable,  // no compositor answers on that display
};

// `display` is a WAYLAND_DISPLAY value (a name or a path), or null for the
// default. Without a seat SDL's Wayland driver dereferences its missing input
// object while it starts (SDL 2.26), so this is asked first.
WaylandSeat waylandSeat(const char* display);
