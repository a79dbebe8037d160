// The Windows program icon of Veltrane.scr: a brass clock ring with its two
// hands over a glowing ember, at the sizes Explorer and the title bar ask for.
#pragma once

#include <cstdint>
#include <vector>

// Sizes in the .ico, smallest first.
constexpr int iconSizes[] = {16, 32, 48};

// Straight (not premultiplied) BGRA, row 0 at the top.
std::vector<uint8_t> iconDraw(int size);
// A .ico file with one 32-bit image per size.
std::vector<uint8_t> iconEncode();
