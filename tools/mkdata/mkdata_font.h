// Lettering from a real outline font through FreeType.
#pragma once

#include <string>

#include "tools/mkdata/mkdata_image.h"

// Opens the font file; false with a readable reason in error.
bool fontOpen(const std::string& path, std::string& error);
void fontClose();

// Size of the text's ink box in pixels at the given pixel size.
bool fontMeasure(const char* text, int pixelWidth, int pixelHeight, int& inkWidth, int& inkHeight);

// Largest square pixel size whose ink box fits boxWidth x boxHeight; 0 if none.
int fontFitSize(const char* text, int boxWidth, int boxHeight);

// Draws the text's coverage into target (max-combined) with its ink box
// centred on (centreX, centreY), snapped to whole pixels so it stays crisp.
bool fontDraw(GreyMap& target, const char* text, int pixelWidth, int pixelHeight, float centreX,
              float centreY);
