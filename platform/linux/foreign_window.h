// The X11 side of drawing into a window that another program made (the
// screen-saver daemon's): SDL draws into it; this follows it.
#pragma once

struct SDL_Window;

// Wraps the X window as an SDL window and makes SDL follow its size (SDL
// does not by itself for a window it did not make): StructureNotify is
// selected on SDL's own connection, a selection of ours alone that changes
// nothing for other clients. Null when the display is not X11, when there
// is no such window (foreignWindowGone() is then true) or when SDL fails.
SDL_Window* foreignWindowOpen(unsigned long xWindow);

// Forgets the window; the X window itself is left as it is.
void foreignWindowClose();

// True once the X server has answered that the window is no longer one.
bool foreignWindowGone();

// Stands for the root window of the display's default screen.
constexpr unsigned long foreignRoot = ~0ul;

// Asks the X server, on a connection of its own, for the window (or the
// root window for foreignRoot) before SDL is started for it. Returns its id,
// or 0 when there is no display or no such window (foreignWindowGone() is
// then true).
unsigned long foreignWindowFind(unsigned long xWindow);
