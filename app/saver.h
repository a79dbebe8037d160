// The top of the saver: entry, window, run loop, start-up and orderly stop.
#pragma once

#include <cstdint>

#include "assets/assets.h"  // dataDirectory, which the shell fills
#include "gfx/gfx.h"        // saverWindow, which the shell creates
#include "platform/win32.h"

// The program's arguments as the start-up code split the command line;
// argument 0 is the program's own path. The host's entry point (main, or
// WinMain from __argc and __argv) fills it before calling saverMain.
struct ArgumentList {
    int8_t count;
    char** strings;
};

extern ArgumentList argumentList;
extern bool saverRunning;
extern HINSTANCE saverInstance;

#if defined(__GNUC__)
#define SAVER_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define SAVER_PRINTF_FORMAT
#endif

int saverMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
const char* argumentAt(uint8_t index);
[[noreturn]] void fatalError(const char* format, ...) SAVER_PRINTF_FORMAT;
// The window handle given with the switch, "/c:1234" or "/c 1234" (decimal,
// as the settings page writes it); 0 when there is none or it is no number.
uintptr_t saverSwitchHandle();
int saverCreateWindow(HINSTANCE instance, int showCommand);
#ifdef _WIN32
// The preview in the settings page: a child window filling parent, drawn
// until the parent goes away or the child is closed (exit code 0); 1 at
// once when parent is no window.
int saverPreview(HINSTANCE instance, HWND parent);
#endif
void saverStart();
void saverStop();
void saverFrame();
LRESULT saverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
