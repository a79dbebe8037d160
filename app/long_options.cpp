/*
 * Turns the long options of the command line into a LongOptions record and then into a choice of
 * where to draw. Parsing runs first and fills the record; choosing the target reads that record
 * together with the window id from the environment, so it needs a parse that succeeded. Both
 * report failure by returning false with a reason in the caller's buffer, and one id reader serves
 * both, so the command line and the environment accept the same spellings. Nothing is printed here
 * and no setting is stored; both are left to the caller.
 */
#include "app/long_options.h"

#include <cstdio>
#include <cstring>

namespace {

// Nothing ties this text to the parser: an option, range or precedence changed in the code below
// has to be changed here by hand too.
const char usageText[] =
    "Usage: veltrane /s | /c | /p HANDLE\n"
    "       veltrane [--root | --window-id ID] [settings]\n"
    "       veltrane --add-to-xscreensaver\n"
    "       veltrane --help | --version\n"
    "\n"
    "Veltrane is a 3-D screen saver: a logo on rippling water, a burning clock,\n"
    "a water pool and a shower of sparks.\n"
    "\n"
    "Switches (as Windows gives them to a screen saver; only the second\n"
    "character of the first argument counts):\n"
    "  /s                  run full screen until Escape\n"
    "  /c                  show the settings dialog\n"
    "  /p HANDLE, /a       do nothing (exit code 1)\n"
    "\n"
    "Options (when the first argument begins with --, in any order):\n"
    "  --root, -root       draw into the screen's root window\n"
    "  --window-id ID, -window-id ID\n"
    "                      draw into the X window ID (decimal or 0x hexadecimal)\n"
    "                      at its size, the picture letterboxed 4:3, until\n"
    "                      SIGTERM or SIGINT; wins over --root. Without either\n"
    "                      the saver runs full screen as with /s\n"
    "  --delay P           delay slider position 0 to 10 (seconds between scenes)\n"
    "  --wave-length P     wave length slider position 0 to 10\n"
    "  --wave-frequency P  wave frequency slider position 0 to 10\n"
    "  --pool-size P       pool size slider position 0 to 10\n"
    "  --mode 0|1          video mode: 640 x 480 or 800 x 600\n"
    "  --native 0|1        1: draw at the window's own resolution; 0: at the video\n"
    "                      mode's, scaled up\n"
    "  --add-to-xscreensaver\n"
    "                      add Veltrane to the programs: list of your\n"
    "                      ~/.xscreensaver (made when missing; nothing else in it\n"
    "                      changes), so that your xscreensaver lists it. Run it\n"
    "                      once, with xscreensaver-settings closed\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "Values may also be given as --name=value. Settings given here apply to this\n"
    "run only; the stored ones are not changed.\n"
    "\n"
    "Settings file: $XDG_CONFIG_HOME/veltrane/registry.reg\n"
    "(~/.config/veltrane/registry.reg), changed with veltrane /c.\n"
    "\n"
    "Environment:\n"
    "  XSCREENSAVER_WINDOW the window to draw into, set by xscreensaver; wins over\n"
    "                      --root, and with it set veltrane with no argument\n"
    "                      runs as with --root\n"
    "  VELTRANE_DATA_DIR   folder of the nine data files\n"
    "  XDG_CONFIG_HOME     parent folder of veltrane/registry.reg\n"
    "  DISPLAY             the X display\n"
    "\n"
    "Exit codes: 0 ended by Escape or by a signal, 1 no display or window to draw\n"
    "into (or the window went away), 2 options that cannot be read.\n";

// Whole decimal number in [0, high]; no sign, no spaces.
bool parsePosition(const char* text, int32_t high, int32_t* out) {
    // An empty value arrives from "--delay=", where nothing follows the equals sign.
    if (text[0] == '\0') return false;
    int32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Checking after each digit keeps value small, so a long run of digits cannot overflow it.
        // With high 10, "10" goes 1, 10 and passes, while "100" stops at 100. Leading zeros are
        // accepted: "007" gives 7.
        if (value > high) return false;
    }
    *out = value;
    return true;
}

// The result is false in all cases, so a caller can report and leave in one return statement. A
// message too long for the buffer is cut but still terminated, and a buffer of size 0 is not
// touched.
bool fail(char* error, size_t size, const char* format, const char* a, const char* b = "") {
    if (size > 0) std::snprintf(error, size, format, a, b);
    return false;
}

// One row drives the whole handling of a numeric setting: high bounds the value, slot is the
// member that receives it, and need completes the message "--name needs ...".
struct ValueOption {
    const char* name;
    int32_t high;
    int32_t SettingsOverride::*slot;
    const char* need;
};

// Names stand without their dashes and must stay below 32 characters, or the parser's name buffer
// turns them away before this table is searched.
const ValueOption valueOptions[] = {
    {"delay", 10, &SettingsOverride::delay, "a slider position from 0 to 10"},
    {"wave-length", 10, &SettingsOverride::waveLength, "a slider position from 0 to 10"},
    {"wave-frequency", 10, &SettingsOverride::waveFrequency, "a slider position from 0 to 10"},
    {"pool-size", 10, &SettingsOverride::poolSize, "a slider position from 0 to 10"},
    {"mode", 1, &SettingsOverride::videoMode, "0 (640 x 480) or 1 (800 x 600)"},
    {"native", 1, &SettingsOverride::nativeResolution, "0 (video mode's resolution) or 1 (window's)"},
};

}  // namespace

bool longOptionsSelected(int argc, char* const* argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return false;
    const char* first = argv[1];
    // Two dashes match as a prefix, the one-dash spellings only as whole words. So "--" alone is
    // selected here and then refused by the parser, while "-window-id=5" is not selected.
    return std::strncmp(first, "--", 2) == 0 || std::strcmp(first, "-root") == 0 ||
           std::strcmp(first, "-window-id") == 0;
}

bool longOptionsWindowId(const char* text, uint32_t* id) {
    if (text == nullptr || text[0] == '\0') return false;
    // Wider than the result, so that the range check can see a value that has outgrown 32 bits: at
    // most 0xFFFFFFFF * 16 + 15 is reached before the check.
    uint64_t value = 0;
    const char* p = text;
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (hex) {
        p += 2;
        // "0x" with no digits after it would otherwise end the loop with value 0.
        if (*p == '\0') return false;
    }
    for (; *p != '\0'; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') digit = *p - '0';
        else if (hex && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
        else if (hex && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
        else return false;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return false;
    }
    // 0 stands for "none given" in LongOptions, so it cannot also be an id. The output is written
    // only on success.
    if (value == 0) return false;
    *id = static_cast<uint32_t>(value);
    return true;
}

bool longOptionsParse(int argc, char* const* argv, LongOptions* o, char* error, size_t size) {
    *o = LongOptions{};
    // 0 is a valid value for each numeric setting, so zeroed fields alone could not tell a given 0
    // from an option left out.
    settingsOverrideClear(&o->settings);
    if (size > 0) error[0] = '\0';
    // The index also moves inside the body, when an option takes the next argument as its value.
    // On failure the options read so far stay in the record, so the caller must not use it.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) break;
        if (std::strcmp(arg, "-root") == 0 || std::strcmp(arg, "--root") == 0) {
            o->root = true;
            continue;
        }
        // Reading goes on after this flag, so a bad argument later in the list still makes the
        // whole parse fail.
        if (std::strcmp(arg, "--help") == 0) {
            o->help = true;
            continue;
        }
        if (std::strcmp(arg, "--version") == 0) {
            o->version = true;
            continue;
        }
        if (std::strcmp(arg, "--add-to-xscreensaver") == 0) {
            o->addToXscreensaver = true;
            continue;
        }
        const bool oneDashWindow = std::strcmp(arg, "-window-id") == 0;
        if (!oneDashWindow && (std::strncmp(arg, "--", 2) != 0 || arg[2] == '\0'))
            return fail(error, size, "unexpected argument '%s'", arg);

        // --name value or --name=value
        const char* body = oneDashWindow ? "window-id" : arg + 2;
        // The first equals sign divides name from value: "--delay=5" has the body "delay=5",
        // length 5 and name "delay". Any further equals sign belongs to the value.
        const char* equals = std::strchr(body, '=');
        const size_t length = equals != nullptr ? static_cast<size_t>(equals - body) : std::strlen(body);
        char name[32];
        // Leaves room for the terminator: 31 characters fit, 32 do not.
        if (length >= sizeof name) return fail(error, size, "unknown option '%s'", arg);
        std::memcpy(name, body, length);
        name[length] = '\0';
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : valueOptions)
            if (std::strcmp(name, candidate.name) == 0) option = &candidate;
        const bool windowOption = std::strcmp(name, "window-id") == 0;
        if (option == nullptr && !windowOption) {
            // The plain flags were matched as whole words above, so they get here only with a
            // value attached, as in "--help=1".
            if (equals != nullptr && (std::strcmp(name, "root") == 0 || std::strcmp(name, "help") == 0 ||
                                      std::strcmp(name, "version") == 0 ||
                                      std::strcmp(name, "add-to-xscreensaver") == 0))
                return fail(error, size, "--%s takes no value", name);
            return fail(error, size, "unknown option '--%s'", name);
        }
        const char* value;
        if (equals != nullptr) {
            value = equals + 1;
        } else {
            if (i + 1 >= argc || argv[i + 1] == nullptr) return fail(error, size, "--%s needs a value", name);
            // The next argument is taken whatever it looks like: "--delay --root" fails with
            // "--root" as the bad position instead of setting the root flag.
            value = argv[++i];
        }
        if (windowOption) {
            if (!longOptionsWindowId(value, &o->windowId))
                return fail(error, size, "--window-id needs a window id such as 4194311 or 0x400007, not '%s'",
                            value);
            continue;
        }
        int32_t number = 0;
        if (!parsePosition(value, option->high, &number)) {
            if (size > 0) std::snprintf(error, size, "--%s needs %s, not '%s'", option->name, option->need, value);
            return false;
        }
        // The table row picks the member, so a new numeric setting needs a row and no new branch.
        o->settings.*(option->slot) = number;
    }
    return true;
}

bool longOptionsTarget(const LongOptions& o, const char* environmentWindow, LongTarget* target, uint32_t* window,
                       char* error, size_t size) {
    *target = LONG_TARGET_SCREEN;
    *window = 0;
    // Decided before the environment is looked at, so a malformed XSCREENSAVER_WINDOW does no harm
    // when an id was given on the command line.
    if (o.windowId != 0) {
        *target = LONG_TARGET_WINDOW;
        *window = o.windowId;
        return true;
    }
    if (environmentWindow != nullptr && environmentWindow[0] != '\0') {
        // A malformed value is an error even with --root given; it does not fall through to the
        // root window.
        if (!longOptionsWindowId(environmentWindow, window))
            return fail(error, size, "XSCREENSAVER_WINDOW holds '%s', not a window id", environmentWindow);
        *target = LONG_TARGET_WINDOW;
        return true;
    }
    // The window stays 0 for the root and full-screen targets; the caller has to go by the target,
    // not by the id.
    if (o.root) *target = LONG_TARGET_ROOT;
    return true;
}

const char* longOptionsUsage() { return usageText; }
