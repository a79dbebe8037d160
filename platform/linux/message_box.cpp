#include "platform/linux/sdl_window.h"
#include "platform/win32.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool displayAvailable() {
    if (platformHeadless()) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

}  // namespace

// Only the OK button exists, so the answer is always IDOK. Without a screen
// (or when SDL cannot show the box) the text goes to standard error instead.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* title = caption != nullptr ? caption : "Error";
    const char* body = text != nullptr ? text : "";
    if (displayAvailable()) {
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
        if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
        if (SDL_ShowSimpleMessageBox(flags, title, body, platformSdlWindow(owner)) == 0) return IDOK;
    }
    std::string line = std::string(title) + ": " + body + "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t written = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    return IDOK;
}
