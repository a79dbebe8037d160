/*
 * Folds and compares two names byte by byte; the first difference decides, then the length.
 */
#include "platform/linux/names.h"

#include <algorithm>

namespace {

int lowerAscii(char c) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII.
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

}  // namespace

int namesCompareNoCase(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int x = lowerAscii(a[i]), y = lowerAscii(b[i]);
        if (x != y) return x - y;
    }
    // Equal so far, the shorter sorts first: "ab" against "abc" gives -1.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
