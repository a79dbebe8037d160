// Readable parts of parameterised test names (letters, digits, underscores).
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// -5 gives "Minus5", 100.5 gives "100_5", infinities and NaN their names.
inline std::string paramNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "MinusInfinity" : "Infinity";
    char text[48];
    const double size = std::fabs(value);
    std::snprintf(text, sizeof text, size == std::floor(size) && size < 1e15 ? "%.0f" : "%.6g", size);
    std::string name = value < 0 ? "Minus" : "";
    for (const char* c = text; *c != '\0'; ++c) name += (*c == '.' || *c == '+' || *c == '-') ? '_' : *c;
    return name;
}
