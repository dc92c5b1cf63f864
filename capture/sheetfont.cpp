// The contact sheet's labels: see capture/sheetfont.h.
#include "capture/sheetfont.h"

#include <cstddef>

// A 5 x 7 pixel font for the labels: digits and the few signs they use.
const char* offlineSheetGlyph(char c) {
  // Each glyph is 35 cells, top row first, five to a row, '1' meaning lit: '1' starts 00100,
  // 01100. offlineSheetText indexes up to cell 34, so no string may be shorter.
  switch (c) {
    case '0': return "01110100011001110101110011000101110";
    case '1': return "00100011000010000100001000010001110";
    case '2': return "01110100010000100010001000100011111";
    case '3': return "11111000100010000010000011000101110";
    case '4': return "00010001100101010010111110001000010";
    case '5': return "11111100001111000001000011000101110";
    case '6': return "00110010001000011110100011000101110";
    case '7': return "11111000010001000100010000100001000";
    case '8': return "01110100011000101110100011000101110";
    case '9': return "01110100011000101111000010001001100";
    case '.': return "00000000000000000000000000110001100";
    case ':': return "00000011000110000000011000110000000";
    case 'p': return "00000000001111010001111101000010000";
    case 's': return "00000000000111110000011100000111110";
    // Other characters, a space included, come out blank but still take up a place in the text.
    default: return "00000000000000000000000000000000000";
  }
}

// Lit cells become scale x scale blocks; unlit ones leave the sheet as it was. Nothing is clipped,
// so the caller must make the text fit: two characters at scale 2 reach x + 21 and y + 13.
void offlineSheetText(std::vector<uint8_t>* sheet, int sheetWidth, int x, int y, const char* text,
                      int scale) {
  for (; *text; ++text, x += 6 * scale) {
    const char* g = offlineSheetGlyph(*text);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g[row * 5 + col] == '1')
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              // Three bytes a pixel, rows unpadded: with sheetWidth 100, pixel (2, 1) starts at
              // byte 306.
              size_t at = (static_cast<size_t>(y + row * scale + dy) * sheetWidth + x +
                           col * scale + dx) * 3;
              (*sheet)[at] = (*sheet)[at + 1] = (*sheet)[at + 2] = 230;
            }
  }
}
