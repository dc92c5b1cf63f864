// The contact sheet's labels: a 5 x 7 pixel font of the digits and the few signs the labels use
// ("0123456789.:ps"; any other character is blank), kept as a table of its own.
#pragma once
#include <cstdint>
#include <vector>

// The glyph of c: 35 characters '0' or '1', seven rows of five columns, top row first.
const char* offlineSheetGlyph(char c);
// Draws text into an RGB sheet sheetWidth pixels wide with its top-left corner at x, y, each
// pixel of the font a scale x scale square of grey 230, a character every 6 * scale pixels.
void offlineSheetText(std::vector<uint8_t>* sheet, int sheetWidth, int x, int y, const char* text,
                      int scale);
