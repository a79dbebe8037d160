#include "platform/win32.h"

namespace {
// Stand-ins for the stock objects: distinct non-null handles, never drawn.
char stockObjects[20];
}

// The program carries no icon resources.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    (void)instance;
    (void)name;
    return nullptr;
}

HGDIOBJ GetStockObject(int object) {
    if (object < 0 || object >= static_cast<int>(sizeof stockObjects) || object == 9) return nullptr;
    return &stockObjects[object];
}
