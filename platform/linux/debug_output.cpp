#include "platform/debug_output.h"
#include "platform/win32.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
DebugOutputHook debugOutputHook = nullptr;
}

void debugOutputSetHook(DebugOutputHook hook) { debugOutputHook = hook; }

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    if (debugOutputHook != nullptr) {
        debugOutputHook(text);
        return;
    }
    // Straight to the descriptor: no stdio buffer can hold a line back when
    // the process dies right after.
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}
