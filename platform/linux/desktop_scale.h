// The desktop's scale for the dialogs, as dots per inch: the X resource
// Xft.dpi where it is set (the desktop's own font setting), then GDK_SCALE,
// then QT_SCALE_FACTOR (times 96), then the display's DPI as SDL reports it.
#pragma once

// From the X resource manager's string (null when there is none), the two
// variables (null when unset) and SDL's DPI (0 when it has none). Values
// that are not positive numbers are passed over; the result is kept within
// 72 to 384 so that a nonsense setting gives neither unreadable nor
// screen-filling text.
float desktopScaleDpi(const char* resources, const char* gdkScale, const char* qtScaleFactor, float sdlDpi);

// The same for this process: the X server's resources on $DISPLAY, the
// environment, and SDL's DPI of the first display (SDL's video subsystem
// must be running).
float desktopDpi();
