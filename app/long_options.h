// The Linux command line's long options: `veltrane --help`, the screen-saver
// hack's `--root` and `--window-id`, and setting values for one run. An
// argument list is read this way when its first argument begins with "--"
// or is "-root" or "-window-id" (xscreensaver's one-dash spelling); every
// other list keeps the Windows switches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/settings_override.h"

struct LongOptions {
    bool help;
    bool version;
    bool addToXscreensaver;  // add the saver to ~/.xscreensaver's programs
    bool root;
    uint32_t windowId;  // 0: none given
    SettingsOverride settings;
};

// Where a run of the long options draws.
enum LongTarget : int32_t {
    LONG_TARGET_SCREEN = 0,  // the saver's own full-screen window, as /s
    LONG_TARGET_WINDOW,      // an existing X window
    LONG_TARGET_ROOT,        // the screen's root window
};

// Exit code for options that cannot be read.
enum : int { LONG_OPTIONS_BAD_USAGE = 2 };

// Whether the argument list (argv[0] being the program) is one of long options.
bool longOptionsSelected(int argc, char* const* argv);

// Reads argv[1..argc-1] in any order; the last of repeated options wins. On
// failure returns false with a one-line reason (no newline) in error.
bool longOptionsParse(int argc, char* const* argv, LongOptions* options, char* error, size_t errorSize);

// A window id: decimal, or hexadecimal after 0x; 1 to 0xFFFFFFFF.
bool longOptionsWindowId(const char* text, uint32_t* id);

// Chooses the target: --window-id, then the window named by environment
// (xscreensaver's XSCREENSAVER_WINDOW, null or empty when unset), then
// --root, else the full screen. xscreensaver's settings dialog previews a
// hack by adding --window-id to its --root. False with a reason for a bad
// environment value.
bool longOptionsTarget(const LongOptions& options, const char* environmentWindow, LongTarget* target,
                       uint32_t* window, char* error, size_t errorSize);

// The --help text.
const char* longOptionsUsage();
