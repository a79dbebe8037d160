// Names as Windows compares them (window classes, dialog control classes,
// registry keys and values, sorted combo box items): ASCII letters without
// regard to case, every other byte as it is.
#pragma once

#include <string_view>

// Below, equal to or above zero as a sorts before, with or after b; letters
// count as their lower case, so '_' sorts before 'a' and 'A' alike.
int namesCompareNoCase(std::string_view a, std::string_view b);

inline bool namesEqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && namesCompareNoCase(a, b) == 0;
}

inline bool namesStartNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && namesCompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}
