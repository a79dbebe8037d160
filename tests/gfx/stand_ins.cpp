// What the graphics layer reads from the parts these tests do not link:
// the shell's window, the settings, the debugger output and the mesh store.
#include <string>
#include <vector>

#include "app/saver.h"
#include "assets/mesh.h"
#include "settings/settings.h"
#include "tests/gfx/fake_glide.h"

HWND saverWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5A17));
SaverSettings saverSettings = {};

std::vector<std::string> debugTexts;

void OutputDebugStringA(LPCSTR text) { debugTexts.emplace_back(text); }

Mesh::~Mesh() { delete[] vertices; }
