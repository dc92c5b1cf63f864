/*
 * Rasterises a string into a coverage field by walking its characters twice: the first walk adds
 * up advances to find where the pen starts, the second renders each glyph and merges its grey
 * bitmap into the field. The library and face are opened and released inside each call, so calls
 * share no state.
 */
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifndef VORN_ASSET_FONT
#define VORN_ASSET_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

const char* assetFontPath() { return VORN_ASSET_FONT; }

void drawText(Field* out, const char* text, float cx, float cy, float capHeight, float xScale,
              float tracking) {
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, assetFontPath(), 0, &face) != 0) {
    std::fprintf(stderr, "assetgen: cannot load font %s (install fonts-dejavu-core)\n", assetFontPath());
    std::exit(1);
  }
  // DejaVu's capital height is 0.729 of the em.
  float em = capHeight / 0.729f;
  // FreeType takes sizes in 1/64 point, and at 72 dpi a point is one pixel: a capHeight of 11.52
  // gives an em of 15.80 and a size of 1011.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0f)), 72, 72);
  FT_Matrix m;
  m.xx = static_cast<FT_Fixed>(std::lround(xScale * 65536.0f));
  m.xy = 0;
  m.yx = 0;
  m.yy = 0x10000;
  FT_Set_Transform(face, &m, nullptr);

  // First pass: total advance, for centring.
  float width = 0.0f;
  int n = 0;
  for (const char* p = text; *p; ++p, ++n) {
    FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_DEFAULT);
    // The transform also scales the advance, so xScale is already included. Tracking is skipped
    // after the last letter to keep centring exact: four letters with tracking 3 add 9 pixels.
    width += face->glyph->advance.x / 64.0f + (p[1] ? tracking : 0.0f);
  }
  float penX = cx - width * 0.5f;
  float baseline = cy + capHeight * 0.5f;
  for (const char* p = text; *p; ++p) {
    FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_RENDER);
    FT_GlyphSlot g = face->glyph;
    int ox = static_cast<int>(std::lround(penX)) + g->bitmap_left;
    // bitmap_top counts upwards from the baseline, while field rows grow downwards.
    int oy = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
    for (unsigned r = 0; r < g->bitmap.rows; ++r) {
      for (unsigned c = 0; c < g->bitmap.width; ++c) {
        int x = ox + static_cast<int>(c), y = oy + static_cast<int>(r);
        if (x < 0 || y < 0 || x >= out->width || y >= out->height) continue;
        float v = g->bitmap.buffer[r * g->bitmap.pitch + c] / 255.0f;
        float& dst = out->at(x, y);
        if (v > dst) dst = v;
      }
    }
    penX += g->advance.x / 64.0f + tracking;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
