// The Linux entry: the Windows switches go to the shell as they are; a list
// of long options (and xscreensaver's start with no argument at all) is read
// here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/hack.h"
#include "app/long_options.h"
#include "app/saver.h"
#include "app/xscreensaver_list.h"
#include "platform/linux/registry.h"
#include "platform/linux/sdl_window.h"
#include "settings/settings_override.h"

namespace {

int runLongOptions(int argc, char** argv) {
    LongOptions options;
    char error[512];
    if (!longOptionsParse(argc, argv, &options, error, sizeof error)) {
        std::fprintf(stderr, "veltrane: %s (see veltrane --help)\n", error);
        return LONG_OPTIONS_BAD_USAGE;
    }
    if (options.help) {
        std::fputs(longOptionsUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("veltrane %s\n", VELTRANE_VERSION);
        return 0;
    }
    if (options.addToXscreensaver) {
        const std::string file = xscreensaverUserFile();
        return xscreensaverAddToFile(file.c_str(), xscreensaverCommand("/proc/self/exe"));
    }
    LongTarget target;
    uint32_t window = 0;
    if (!longOptionsTarget(options, std::getenv("XSCREENSAVER_WINDOW"), &target, &window, error, sizeof error)) {
        std::fprintf(stderr, "veltrane: %s (see veltrane --help)\n", error);
        return LONG_OPTIONS_BAD_USAGE;
    }
    // Values given for this run stay out of the user's settings file.
    if (settingsOverrideAny(options.settings)) {
        registrySetVolatile(true);
        settingsOverrideApply(options.settings);
    }
    if (target == LONG_TARGET_WINDOW) return hackRun(window);
    if (target == LONG_TARGET_ROOT) return hackRun(platformRootWindow);

    static char saverSwitch[] = "/s";
    static char* arguments[] = {argv[0], saverSwitch, nullptr};
    argumentList.count = 2;
    argumentList.strings = arguments;
    char noCommandLine[] = "";
    return saverMain(nullptr, nullptr, noCommandLine, SW_SHOWDEFAULT);
}

}  // namespace

int main(int argc, char** argv) {
    const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
    if (longOptionsSelected(argc, argv) || (argc <= 1 && daemonWindow != nullptr && daemonWindow[0] != '\0'))
        return runLongOptions(argc, argv);
    // The argument count is kept in a signed byte; more than 127 arguments
    // are never needed, only the first is looked at.
    argumentList.count = static_cast<int8_t>(std::clamp(argc, 0, 127));
    argumentList.strings = argv;
    char noCommandLine[] = "";
    return saverMain(nullptr, nullptr, noCommandLine, SW_SHOWDEFAULT);
}
