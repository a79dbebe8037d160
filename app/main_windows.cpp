// The Windows entry of Veltrane.scr: the runtime has already split the
// command line into __argc/__argv, which the shell takes as its arguments.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/saver.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
    // Kept in a signed byte as on every host; only argument 1 is looked at.
    argumentList.count = static_cast<int8_t>(std::clamp(__argc, 0, 127));
    argumentList.strings = __argv;
    return saverMain(instance, previousInstance, commandLine, showCommand);
}
