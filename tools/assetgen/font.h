// Text drawn with FreeType into a coverage field (0..1), for the title and the slide labels.
#pragma once
#include "image.h"

// Font file of the production's lettering (DejaVu Sans Bold from fonts-dejavu-core).
const char* assetFontPath();

// Draws `text` centred on (cx, cy) (pixels; cy is the middle of the capital height) with a cap
// height of `capHeight` pixels, glyphs widened by `xScale` and `tracking` extra pixels between
// letters. Coverage is combined with max. Exits with status 1 if the font cannot be loaded.
void drawText(Field* out, const char* text, float cx, float cy, float capHeight, float xScale,
              float tracking);
