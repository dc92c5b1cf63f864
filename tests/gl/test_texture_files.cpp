// Textures from JPEG files and the blur atlas: padding and scales, the bad-file table (fatal
// cases in a child process), the atlas's cells and its checks before any blurring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "platform/gl.h"
#include "shell/scratch.h"
#include "shell/shell.h"
#include "support/glcontext.h"
#include "support/jpegfixture.h"

namespace {

// Reads one mipmap level back as RGBA bytes, four per texel, with no gaps between rows. The size
// comes from GL rather than from the Texture, so a test sees what was really uploaded. The texture
// stays bound afterwards. A caller that wants only the texels leaves w and h null.
std::vector<uint8_t> readLevel(unsigned id, int level, int* w = nullptr, int* h = nullptr) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint tw = 0, th = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &th);
  std::vector<uint8_t> texels(static_cast<size_t>(tw) * th * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // A level that was never made reports a width of 0, which leaves the vector empty and nothing to
  // read.
  if (!texels.empty())
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  if (w) *w = tw;
  if (h) *h = th;
  return texels;
}

// Counts the levels that exist by asking for each width in turn until GL answers 0. A full chain
// halves the longer side down to 1, so 512x256 gives 512, 256, ... 1, which is 10 levels. The
// bound of 20 ends the loop whatever GL answers.
int levelCount(unsigned id) {
  glBindTexture(GL_TEXTURE_2D, id);
  int n = 0;
  for (GLint w = 1; n < 20; ++n) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, n, GL_TEXTURE_WIDTH, &w);
    if (w == 0) break;
  }
  return n;
}

// The prefix keeps the input pictures apart from the PNGs the tests write into the same directory
// for looking at.
std::string fixture(const std::string& name) { return vornTestOutputPath("fixture-" + name); }

// Puts a backslash before each character with a meaning in a regular expression, so a path matches
// only itself: "a.jpg" becomes "a\.jpg", where a bare dot would match any character.
std::string regexQuote(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr(".[]{}()\\*+?|^$", c)) out += '\\';
    out += c;
  }
  return out;
}

// A picture with texture: smooth colour ramps, so JPEG keeps it close to what was written.
std::vector<uint8_t> rampPicture(int w, int h) {
  // Three bytes per pixel, rows without padding, top row first: the layout vornTestWriteJpeg is
  // given throughout these tests.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // The ramps run from 40 to 199 (at x = 299 of 300, 160 * 299 / 300 is 159), so no pixel of
      // the picture comes near the white of the padding.
      p[0] = static_cast<uint8_t>(40 + 160 * x / w);
      p[1] = static_cast<uint8_t>(40 + 160 * y / h);
      p[2] = 90;
    }
  return rgb;
}

// Gives each test an open GL context and a known playbackStarted, and fails a test that leaves a
// GL error behind. The context outlives the single test, so an error not collected here would be
// blamed on the next one.
class TextureFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The threadsafe style starts the test program afresh for each child and runs the test up to
    // its death statement, instead of going on from a bare fork of a process that may hold driver
    // threads. The child therefore goes through SetUp and writes its fixtures again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vornTestGLContext();
    // BlurAtlasOf256Sprite sets this to 0 around one call to see loadingSteps counted; the other
    // tests run with 1.
    playbackStarted = 1;
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

}  // namespace

TEST_F(TextureFiles, PaddedToPowersOfTwoWithWhite) {
  std::string path = fixture("300x200.jpg");
  std::vector<uint8_t> rgb = rampPicture(300, 200);
  vornTestWriteJpeg(path, rgb.data(), 300, 200, 3);
  // The expected scales are the caller's times the share of the padded texture that the picture
  // fills: 300 / 512 = 0.5859375 and 200 / 256 = 0.78125. The second row doubles the first and
  // halves the other. scaleR comes back as it was given. These numbers are exact in binary, so the
  // floats can be compared for equality. The third row loses bit 0x2 from its flags, keeps 0x20
  // and has a single level.
  struct Case {
    Vec3 scale;
    DrawFlags flags;
    float scaleS, scaleT, scaleR;
    DrawFlags kept;
    int levels;
  } cases[] = {
      {{1, 1, 1}, 0, 0.5859375f, 0.78125f, 1.0f, 0, 10},
      {{2, 0.5f, 3}, 0x8000000, 1.171875f, 0.390625f, 3.0f, 0x8000000, 10},
      {{1, 1, 1}, 0x22, 0.5859375f, 0.78125f, 1.0f, 0x20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    Texture* t = vornTextureFromFile(path.c_str(), c.scale, c.flags);
    EXPECT_EQ(t->width, 512);
    EXPECT_EQ(t->height, 256);
    EXPECT_EQ(t->scaleS, c.scaleS);
    EXPECT_EQ(t->scaleT, c.scaleT);
    EXPECT_EQ(t->scaleR, c.scaleR);
    EXPECT_EQ(t->flags, c.kept);
    EXPECT_EQ(levelCount(t->id), c.levels);
    int w = 0, h = 0;
    std::vector<uint8_t> texels = readLevel(t->id, 0, &w, &h);
    // The loops below index by w and h, so a wrong size has to end the test here.
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 256);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &texels[(static_cast<size_t>(y) * w + x) * 4];
        ASSERT_EQ(p[3], 255) << x << "," << y;
        // Padding has to be exactly white, since it never went through JPEG. The picture's own
        // texels have, so only their largest error is kept and checked once after the loops.
        if (x >= 300 || y >= 200) {
          ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << "padding " << x << "," << y;
        } else {
          // The two buffers have different strides: the texture's rows are 512 texels of four
          // bytes, the source's 300 pixels of three.
          for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(p[k] - rgb[(static_cast<size_t>(y) * 300 + x) * 3 + k]));
        }
      }
    EXPECT_LE(worst, 4) << "the picture sits top-left, row 0 first";
    // One PNG is enough, as the three cases load the same picture.
    if (c.flags == 0) vornTestWritePng(vornTestOutputPath("file-300x200.png"), texels.data(), w, h);
  }
}

TEST_F(TextureFiles, PowerOfTwoFileKeepsTheCallersScale) {
  std::string path = fixture("256.jpg");
  std::vector<uint8_t> rgb = rampPicture(256, 256);
  vornTestWriteJpeg(path, rgb.data(), 256, 256, 3);
  // Both sides are powers of two already, so nothing is padded and the caller's scales must come
  // back without a factor.
  Texture* t = vornTextureFromFile(path.c_str(), vornVec3(1.5f, 0.75f, 2.0f), 0);
  EXPECT_EQ(t->width, 256);
  EXPECT_EQ(t->height, 256);
  EXPECT_EQ(t->scaleS, 1.5f);
  EXPECT_EQ(t->scaleT, 0.75f);
  EXPECT_EQ(t->scaleR, 2.0f);
  EXPECT_EQ(levelCount(t->id), 9);
  // Levels 0, 4 and 8 are 256, 16 and 1 texels wide: the first, a middle one and the last of the
  // nine. Alpha must still be 255 after all the averaging in between.
  for (int level : {0, 4, 8}) {
    std::vector<uint8_t> texels = readLevel(t->id, level);
    for (size_t i = 3; i < texels.size(); i += 4) ASSERT_EQ(texels[i], 255) << "level " << level;
  }
}

TEST_F(TextureFiles, LoaderGivesRgbRowsTopFirst) {
  // A file with one component must still come back with three bytes per pixel, so the loop covers
  // w * h * 3 bytes. The tolerance of 1 allows for the rounding in JPEG.
  const uint8_t grey[1] = {77};
  std::string path = fixture("grey.jpg");
  vornTestWriteFlatJpeg(path, 24, 10, 1, grey);
  int w = 0, h = 0;
  uint8_t* rgb = vornLoadJpeg(path.c_str(), &w, &h);
  ASSERT_EQ(w, 24);
  ASSERT_EQ(h, 10);
  for (int i = 0; i < w * h * 3; ++i) ASSERT_NEAR(rgb[i], 77, 1) << "greyscale decodes to RGB";
  // The loader's buffer belongs to the caller and comes from malloc, hence free and not delete.
  std::free(rgb);

  // Top half red, bottom half blue: the first row in memory is the top row.
  std::vector<uint8_t> pic(32 * 32 * 3);
  // The colours change at row 16, on a border of JPEG's blocks even where chroma is stored at half
  // size, so neither half bleeds into the other. Green stays at the zero the vector starts with.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      pic[(y * 32 + x) * 3 + 0] = y < 16 ? 250 : 0;
      pic[(y * 32 + x) * 3 + 2] = y < 16 ? 0 : 250;
    }
  path = fixture("halves.jpg");
  vornTestWriteJpeg(path, pic.data(), 32, 32, 3);
  rgb = vornLoadJpeg(path.c_str(), &w, &h);
  EXPECT_GT(rgb[0], 200);
  EXPECT_LT(rgb[2], 50);
  // Pixel 31 * 32 is the first one of the last row. Rows stored bottom first would swap red and
  // blue in these four checks.
  EXPECT_LT(rgb[(31 * 32) * 3 + 0], 50);
  EXPECT_GT(rgb[(31 * 32) * 3 + 2], 200);
  std::free(rgb);
}

TEST_F(TextureFiles, BadFilesTable) {
  const uint8_t colour[4] = {10, 200, 30, 0};
  const uint8_t grey[1] = {128};
  std::string good = fixture("good64.jpg");
  std::vector<uint8_t> noisy(64 * 64 * 3);
  // Bits 24 to 31 of a multiple of i give noise that is the same on every run. Noise compresses
  // badly, so picture data takes up much of the file, and the cut at half its length further down
  // is meant to land in it.
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  vornTestWriteJpeg(good, noisy.data(), 64, 64, 3);

  std::string missing = fixture("does-not-exist.jpg");
  // An earlier run or another test may have left a file of this name.
  std::remove(missing.c_str());
  std::string empty = fixture("empty.jpg");
  // Opening for writing and closing at once leaves a file of zero bytes, which has a message of
  // its own, different from that of a missing file.
  std::fclose(std::fopen(empty.c_str(), "wb"));
  std::string truncated = fixture("truncated.jpg");
  vornTestWriteJpeg(truncated, noisy.data(), 64, 64, 3);
  vornTestTruncateFile(truncated, vornFileLength(truncated.c_str()) / 2);
  std::string notJpeg = fixture("not-a-jpeg.jpg");
  FILE* f = std::fopen(notJpeg.c_str(), "wb");
  // The content starts with PNG's signature although the name ends in .jpg, so the refusal has to
  // come from the bytes and not from the name.
  std::fputs("\x89PNG\r\n\x1a\nthis is not a JPEG file at all", f);
  std::fclose(f);
  std::string greyscale = fixture("greyscale.jpg");
  vornTestWriteFlatJpeg(greyscale, 16, 16, 1, grey);
  std::string cmyk = fixture("cmyk.jpg");
  vornTestWriteFlatJpeg(cmyk, 16, 16, 4, colour);
  std::string oversized = fixture("oversized.jpg");
  // 16385 is one more than 16384. It is tried as the width here and as the height below, because a
  // check of one side alone would let the other through.
  vornTestWriteFlatJpeg(oversized, 16385, 8, 3, colour);
  std::string tall = fixture("tall.jpg");
  vornTestWriteFlatJpeg(tall, 8, 16385, 3, colour);

  // A null fatal means the file must load. Otherwise it is the start of a regular expression for
  // the message, in which ".*" marks the place of the path; a text without that mark has the path
  // at its end.
  struct Case {
    std::string path;
    const char* fatal;  // null: loads
  } cases[] = {
      {good, nullptr},
      {greyscale, nullptr},
      {missing, "error opening file: "},
      {empty, "error decoding image .*: Empty input file"},
      {truncated, "error decoding image .*: Premature end of JPEG file"},
      {notJpeg, "error decoding image .*: Not a JPEG file"},
      {cmyk, "error decoding image .*: CMYK"},
      {oversized, "error decoding image .*: 16385x8 is too large"},
      {tall, "error decoding image .*: 8x16385 is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.fatal) {
      Texture* t = vornTextureFromFile(c.path.c_str(), vornVec3(1, 1, 1), 0);
      // Both files that load are square with sides that are powers of two, so the width is the
      // file's own, without padding.
      EXPECT_EQ(t->width, c.path == good ? 64 : 16);
      std::vector<uint8_t> texels = readLevel(t->id, 0);
      if (c.path == greyscale) {
        // Equal red, green and blue show that the single grey component was copied to all three,
        // and alpha is opaque.
        for (size_t i = 0; i < texels.size(); i += 4)
          ASSERT_TRUE(std::abs(texels[i] - 128) <= 1 && texels[i] == texels[i + 1] &&
                      texels[i] == texels[i + 2] && texels[i + 3] == 255);
      }
      continue;
    }
    // The path appears in every message; the decoder's own text follows it.
    std::string pattern = std::string(c.fatal);
    // For a file /t/cmyk.jpg the pattern becomes "error decoding image /t/cmyk\.jpg: CMYK". Only
    // the first ".*" is replaced, and the path is quoted so that its dots match as dots.
    if (pattern.find(".*") != std::string::npos)
      pattern.replace(pattern.find(".*"), 2, regexQuote(c.path));
    else
      pattern += regexQuote(c.path);
    // The child has to end with code 1 and print the message. Should the load return, exit(0) ends
    // the child with the wrong code and the check fails, instead of the child running on.
    EXPECT_EXIT(
        {
          vornTestGLContext();
          vornTextureFromFile(c.path.c_str(), vornVec3(1, 1, 1), 0);
          std::exit(0);
        },
        testing::ExitedWithCode(1), pattern);
    // The same message must come from the decoder when it is called directly, without a texture or
    // any GL call in the statement.
    EXPECT_EXIT(
        {
          int size[2];
          vornLoadJpeg(c.path.c_str(), &size[0], &size[1]);
          std::exit(0);
        },
        testing::ExitedWithCode(1), pattern)
        << "the loader alone";
  }
}

// ---- blur atlas ------------------------------------------------------------------------

namespace {

// A test sprite: a dark disc with bright highlights and a coloured ring on black.
void writeSprite(const std::string& colourPath, const std::string& alphaPath, int w, int h,
                 bool whiteAlpha) {
  // The alpha picture has three equal channels, so it takes the same number of bytes as the colour
  // picture.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3), alpha(rgb.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixel centres are mapped to -0.5..0.5 over the sprite, so the radii below are fractions of
      // its side and the drawing looks the same at 64 and at 256.
      float u = (x + 0.5f) / w - 0.5f, v = (y + 0.5f) / h - 0.5f;
      float d = std::sqrt(u * u + v * v);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = 20, p[1] = 30, p[2] = 60;
      if (std::fabs(d - 0.3f) < 0.03f) p[0] = 240, p[1] = 120, p[2] = 30;
      // One pixel in each square of a 4x4 grid, at its middle: for a side of 256 that is x = 32,
      // 96, 160 and 224. Sides under 4 would make w / 4 zero and the remainder a division by zero.
      bool dot = (x % (w / 4) == w / 8) && (y % (h / 4) == h / 8);
      if (dot) p[0] = p[1] = p[2] = 255;
      // The disc's radius of 0.45 leaves the corners of the sprite transparent, which
      // BlurAtlasWithSpriteAlpha relies on when it reads the first texel.
      uint8_t a = whiteAlpha ? 255 : static_cast<uint8_t>(d < 0.45f ? 255 : 0);
      uint8_t* q = &alpha[(static_cast<size_t>(y) * w + x) * 3];
      q[0] = q[1] = q[2] = a;
    }
  vornTestWriteJpeg(colourPath, rgb.data(), w, h, 3);
  vornTestWriteJpeg(alphaPath, alpha.data(), w, h, 3);
}

}  // namespace

TEST_F(TextureFiles, BlurAtlasQuadsTileTheAtlas) {
  // Three cells of side 1/2, three of 1/4 and four of 1/8 have areas of 0.75 + 0.1875 + 0.0625 =
  // 1. All are sums of powers of two, so the float total is exact. Together with the overlap check
  // this shows that the cells leave no gap.
  float area = 0.0f;
  for (int i = 0; i < 10; ++i) {
    // Each cell is four corners of two floats, in the order left top, right top, right bottom,
    // left bottom. The checks below hold the corners to that order, since other tests read only
    // elements 0, 1, 4 and 5.
    const float* q = &blurAtlasQuads[i * 8];
    float left = q[0], top = q[1], right = q[2], bottom = q[5];
    EXPECT_EQ(q[3], top) << i;
    EXPECT_EQ(q[4], right) << i;
    EXPECT_EQ(q[6], left) << i;
    EXPECT_EQ(q[7], bottom) << i;
    float side = i < 3 ? 0.5f : i < 6 ? 0.25f : 0.125f;
    EXPECT_EQ(right - left, side) << i;
    EXPECT_EQ(bottom - top, side) << i;
    area += side * side;
    for (int j = 0; j < i; ++j) {
      const float* r = &blurAtlasQuads[j * 8];
      // Two rectangles are apart when one ends where the other begins, or before, on either axis.
      // The comparison includes equality because neighbouring cells share an edge.
      bool apart = right <= r[0] || r[2] <= left || bottom <= r[1] || r[5] <= top;
      EXPECT_TRUE(apart) << "cells " << j << " and " << i << " overlap";
    }
  }
  EXPECT_EQ(area, 1.0f);
}

TEST_F(TextureFiles, BlurAtlasOf256Sprite) {
  std::string colourPath = fixture("sprite256.jpg"), alphaPath = fixture("sprite256-alpha.jpg");
  writeSprite(colourPath, alphaPath, 256, 256, true);
  // With playback not started, building an atlas must count as one loading step, although it reads
  // two files. The flag goes back to 1 straight after the call.
  playbackStarted = 0;
  int steps = loadingSteps;
  Texture* t = vornBlurAtlas(colourPath.c_str(), alphaPath.c_str(), 1.0f, 0x2);
  EXPECT_EQ(loadingSteps, steps + 1);
  playbackStarted = 1;
  EXPECT_EQ(t->width, 512);
  EXPECT_EQ(t->height, 512);
  // The sprite fills half of the atlas's side in cell 0, 256 / 512, so a scale of 1 comes back as
  // 0.5. Here scaleR is reduced as well, unlike for a texture made from a plain file.
  EXPECT_EQ(t->scaleS, 0.5f);
  EXPECT_EQ(t->scaleT, 0.5f);
  EXPECT_EQ(t->scaleR, 0.5f);
  // Bit 0x2 is passed in but not kept, and the atlas still has its full chain of 10 levels.
  EXPECT_EQ(t->flags, 0u);
  EXPECT_EQ(levelCount(t->id), 10);
  int w = 0, h = 0;
  std::vector<uint8_t> atlas = readLevel(t->id, 0, &w, &h);
  ASSERT_EQ(w, 512);
  vornTestWritePng(vornTestOutputPath("atlas-sprite256.png"), atlas.data(), w, h);
  auto alphaAt = [&](int x, int y) { return atlas[(static_cast<size_t>(y) * 512 + x) * 4 + 3]; };

  // The pipeline from the public filters: cell i holds level i of the working picture.
  int cw = 0, ch = 0, aw = 0, ah = 0;
  uint8_t* colour = vornLoadJpeg(colourPath.c_str(), &cw, &ch);
  uint8_t* alpha = vornLoadJpeg(alphaPath.c_str(), &aw, &ah);
  std::vector<uint8_t> work(256 * 256 * 4), blurred(work.size());
  // Colour takes the first three bytes of a texel, and the alpha picture's first channel becomes
  // the fourth.
  for (int i = 0; i < 256 * 256; ++i) {
    std::memcpy(&work[i * 4], &colour[i * 3], 3);
    work[i * 4 + 3] = alpha[i * 3];
  }
  std::free(colour);
  std::free(alpha);
  // The layout in texels of the 512 atlas, written out by hand so that blurAtlasQuads is checked
  // against something other than itself.
  const struct {
    int left, top, size;
  } cells[10] = {{0, 0, 256},     {256, 0, 256},   {0, 256, 256},   {256, 256, 128},
                 {384, 256, 128}, {256, 384, 128}, {384, 384, 64},  {448, 384, 64},
                 {384, 448, 64},  {448, 448, 64}};
  int size = 256;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(testing::Message() << "cell " << i);
    const uint8_t* expected = work.data();
    if (i > 0) {
      // The fraction grows with the cell: about 0.0078 for cell 1 and 0.0867 for cell 9. The bytes
      // are compared for equality below, so the expression and its rounding to float have to stay
      // in step with the atlas's own.
      float fraction = static_cast<float>(std::pow((i + 1) / 11.0, 1.5) * 0.1f);
      // The source is the working picture each time and the result goes to a second buffer, so
      // blurs don't pile up from cell to cell.
      vornBokehBlur(work.data(), blurred.data(), fraction, size, size);
      expected = blurred.data();
    }
    EXPECT_EQ(cells[i].size, size);
    EXPECT_EQ(cells[i].left, static_cast<int>(512 * blurAtlasQuads[i * 8]));
    EXPECT_EQ(cells[i].top, static_cast<int>(512 * blurAtlasQuads[i * 8 + 1]));
    // Counting gives one failure for a wrong cell instead of one for each of its bytes.
    int mismatches = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        for (int c = 0; c < 4; ++c)
          mismatches += atlas[((static_cast<size_t>(cells[i].top) + y) * 512 + cells[i].left + x) * 4 + c] !=
                        expected[(static_cast<size_t>(y) * size + x) * 4 + c];
    EXPECT_EQ(mismatches, 0);
    // White alpha: opaque inside, falling off towards the cell's borders once blurred.
    int mid = size / 2;
    EXPECT_EQ(alphaAt(cells[i].left + mid, cells[i].top + mid), 255);
    if (i == 0) {
      EXPECT_EQ(alphaAt(0, 0), 255);
    } else {
      EXPECT_LT(alphaAt(cells[i].left, cells[i].top), 200);
      EXPECT_LT(alphaAt(cells[i].left + size - 1, cells[i].top + size - 1), 200);
    }
    // The working picture shrinks after cells 2 and 5, which gives sides of 256 for cells 0 to 2,
    // 128 for 3 to 5 and 64 for 6 to 9. The side is halved before the call, so vornHalveImage gets
    // the new one, and work keeps the smaller picture for the cells that follow.
    if (i == 2 || i == 5) {
      size /= 2;
      vornHalveImage(work.data(), size, size);
    }
  }
  // The ten cells cover the whole atlas: no texel was left at the cleared zero alpha.
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) ASSERT_GT(alphaAt(x, y), 0) << x << "," << y;
}

TEST_F(TextureFiles, BlurAtlasWithSpriteAlpha) {
  std::string colourPath = fixture("sprite64.jpg"), alphaPath = fixture("sprite64-alpha.jpg");
  writeSprite(colourPath, alphaPath, 64, 64, false);
  Texture* t = vornBlurAtlas(colourPath.c_str(), alphaPath.c_str(), 2.0f, 0x20);
  // Bit 0x20 is kept and leaves the atlas with a single level, as it does for a texture from a
  // file.
  EXPECT_EQ(t->flags, 0x20u);
  EXPECT_EQ(levelCount(t->id), 1);
  int w = 0, h = 0;
  std::vector<uint8_t> atlas = readLevel(t->id, 0, &w, &h);
  ASSERT_EQ(w, 128);
  vornTestWritePng(vornTestOutputPath("atlas-sprite64.png"), atlas.data(), w, h);
  // Outside the disc the alpha is 0 in cell 0 and spreads as the blur grows.
  EXPECT_EQ(atlas[3], 0);
  // Cell 0 covers texels 0 to 63 of the 128 atlas, so (32, 32) is the middle of the disc.
  EXPECT_EQ(atlas[(32 * 128 + 32) * 4 + 3], 255);
}

TEST_F(TextureFiles, BlurAtlasFootprintBoundsEveryLevelsAlpha) {
  // A disc of radius 0.3 of the sprite: cell 0 has alpha only around 0.2..0.8 (and what the
  // JPEG's noise adds), and the blur and the mipmap filter spread it level by level.
  std::string colourPath = fixture("disc128.jpg"), alphaPath = fixture("disc128-alpha.jpg");
  const int size = 128;
  std::vector<uint8_t> rgb(size * size * 3), alpha(size * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size - 0.5f, v = (y + 0.5f) / size - 0.5f;
      uint8_t* p = &rgb[(y * size + x) * 3];
      // Green reaches 254 at x = 127 and so fits in a byte.
      p[0] = 200, p[1] = static_cast<uint8_t>(2 * x), p[2] = 90;
      const uint8_t a = std::sqrt(u * u + v * v) < 0.3f ? 255 : 0;
      uint8_t* q = &alpha[(y * size + x) * 3];
      q[0] = q[1] = q[2] = a;
    }
  vornTestWriteJpeg(colourPath, rgb.data(), size, size, 3);
  vornTestWriteJpeg(alphaPath, alpha.data(), size, size, 3);
  Texture* t = vornBlurAtlas(colourPath.c_str(), alphaPath.c_str(), 1.0f, 0);
  // The next line dereferences the pointer, so a missing footprint must end the test here.
  ASSERT_NE(t->footprint, nullptr);
  const AtlasFootprint& footprint = *t->footprint;
  EXPECT_EQ(footprint.levels, levelCount(t->id));
  // A reach is four fractions of the cell's side: left, top, right and bottom of the area where
  // alpha may be seen, indexed by cell and then by level.
  const float* sharp = footprint.reach[0][0];
  EXPECT_GT(sharp[0], 0.0f);
  EXPECT_LT(sharp[2], 1.0f);
  EXPECT_LT(sharp[2] - sharp[0], 0.9f) << "cell 0 leaves out its edges";
  EXPECT_LT(sharp[3] - sharp[1], 0.9f) << "cell 0 leaves out its edges";
  for (int level = 0; level < footprint.levels; ++level) {
    int w = 0, h = 0;
    const std::vector<uint8_t> texels = readLevel(t->id, level, &w, &h);
    for (int c = 0; c < AtlasFootprint::cells; ++c) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", cell " << c);
      const float* reach = footprint.reach[c][level];
      // A coarser level may only widen the reach, because its texels average those of the finer
      // one. A left greater than the right marks an empty reach, which has no bounds to compare.
      if (level > 0) {
        const float* finer = footprint.reach[c][level - 1];
        if (finer[0] <= finer[2]) {
          EXPECT_LE(reach[0], finer[0]);
          EXPECT_LE(reach[1], finer[1]);
          EXPECT_GE(reach[2], finer[2]);
          EXPECT_GE(reach[3], finer[3]);
        }
      }
      // Every texel of the level (the cell's and the row around it) with alpha above 0 is
      // seen by linear filtering up to a texel beyond its centre: that all lies in reach.
      const float* q = blurAtlasQuads + 8 * c;
      // The cell's bounds in texels of this level. They stop being whole numbers on the coarse
      // levels: a cell of side 1/8 is half a texel wide where the level is 4 wide.
      const float x0 = q[0] * w, x1 = q[4] * w, y0 = q[1] * h, y1 = q[5] * h;
      // The range takes in one row and column beyond the cell, cut off at the level's edges. At
      // level 0 of this 256 atlas cell 3 starts at 128 and ends at 192, so y runs from 127 to 192.
      for (int y = std::max(0, static_cast<int>(y0) - 1); y < std::min(h, static_cast<int>(y1) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(x0) - 1); x < std::min(w, static_cast<int>(x1) + 1); ++x) {
          if (texels[(static_cast<size_t>(y) * w + x) * 4 + 3] == 0) continue;
          // Positions are turned into fractions of the cell and clamped to 0..1. Texel 64 of cell
          // 0 at level 0, where the cell is 128 wide, gives 63.5 / 128 = 0.496 on the left and
          // 65.5 / 128 = 0.512 on the right.
          const float left = std::max(0.0f, (x - 0.5f - x0) / (x1 - x0));
          const float right = std::min(1.0f, (x + 1.5f - x0) / (x1 - x0));
          const float top = std::max(0.0f, (y - 0.5f - y0) / (y1 - y0));
          const float bottom = std::min(1.0f, (y + 1.5f - y0) / (y1 - y0));
          ASSERT_LE(reach[0], left) << "texel " << x << ", " << y;
          ASSERT_GE(reach[2], right) << "texel " << x << ", " << y;
          ASSERT_LE(reach[1], top) << "texel " << x << ", " << y;
          ASSERT_GE(reach[3], bottom) << "texel " << x << ", " << y;
        }
    }
  }
}

TEST_F(TextureFiles, BlurAtlasRefusesBadPictures) {
  std::string c64 = fixture("c64.jpg"), a64 = fixture("a64.jpg"), a32 = fixture("a32x64.jpg");
  std::string c96 = fixture("c96x64.jpg"), a96 = fixture("a96x64.jpg");
  std::string c1024 = fixture("c1024.jpg"), a1024 = fixture("a1024.jpg");
  // Flat grey is enough, since each pair is refused for its size and not for what it shows.
  const uint8_t grey[3] = {128, 128, 128};
  vornTestWriteFlatJpeg(c64, 64, 64, 3, grey);
  vornTestWriteFlatJpeg(a64, 64, 64, 3, grey);
  vornTestWriteFlatJpeg(a32, 32, 64, 3, grey);
  vornTestWriteFlatJpeg(c96, 96, 64, 3, grey);
  vornTestWriteFlatJpeg(a96, 96, 64, 3, grey);
  vornTestWriteFlatJpeg(c1024, 1024, 1024, 3, grey);
  vornTestWriteFlatJpeg(a1024, 1024, 1024, 3, grey);
  // Each row passes the checks that the rows before it fail: the first pair differs in size, the
  // second agrees but has a side of 96, and the third agrees with powers of two and is only too
  // big.
  struct Case {
    std::string colour, alpha;
    DrawFlags flags;
    std::string pattern;
  } cases[] = {
      {c64, a32, 0, "alpha picture " + regexQuote(a32) + " is 32x64 but colour picture " +
                         regexQuote(c64) + " is 64x64"},
      {c96, a96, 0, "picture " + regexQuote(c96) + " is 96x64, its sides must be powers of two"},
      // Found before any blurring: its 2048x2048 atlas needs 32.3 MiB for its mipmaps.
      {c1024, a1024, 0, "out of tempmalloc: the 2048x2048 blur atlas of " + regexQuote(c1024) +
                            " needs 32\\.3 MiB"},
  };
  for (const Case& c : cases) {
    // A picture pair that is accepted ends the child with code 0, which fails the check.
    EXPECT_EXIT(
        {
          vornTestGLContext();
          vornBlurAtlas(c.colour.c_str(), c.alpha.c_str(), 1.0f, c.flags);
          std::exit(0);
        },
        testing::ExitedWithCode(1), c.pattern);
  }
}
