// Sprites: the texture-coordinate mapping measured on rendered pixels, the colour rules, the
// grain overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/particles/particles.h"
#include "platform/gl.h"
#include "production/production.h"
#include "shell/shell.h"
#include "support/glcontext.h"

namespace {

constexpr int kSize = 64;

class Sprites : public testing::Test {
 protected:
  void SetUp() override {
    vornTestGLContext(kSize, kSize);
    savedW = windowWidth;
    savedH = windowHeight;
    savedFraction = viewFraction;
    windowWidth = kSize;
    windowHeight = kSize;
    viewFraction = 1.0f;
    activeTarget = nullptr;
  }
  void TearDown() override {
    windowWidth = savedW;
    windowHeight = savedH;
    viewFraction = savedFraction;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  int savedW = 0, savedH = 0;
  float savedFraction = 0;
};

// 64 x 64 texels coding their own position: red = 4 x column, green = 4 x row.
Texture* codedTexture() {
  static Texture texture{};
  if (texture.id) return &texture;
  std::vector<uint8_t> rgba(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = rgba.data() + (y * kSize + x) * 4;
      p[0] = static_cast<uint8_t>(4 * x);
      p[1] = static_cast<uint8_t>(4 * y);
      p[2] = 255;
      p[3] = 255;
    }
  }
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  texture.width = texture.height = kSize;
  texture.scaleS = texture.scaleT = texture.scaleR = 0.5f;  // replaced by the sprite's transform
  texture.flags = 0x20;
  return &texture;
}

Texture* whiteTexture() {
  static Texture texture{};
  if (texture.id) return &texture;
  const uint8_t texel[4] = {255, 255, 255, 255};
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  texture.width = texture.height = 1;
  texture.scaleS = texture.scaleT = texture.scaleR = 1.0f;
  texture.flags = 0x20;
  return &texture;
}

void clearTo(float r, float g, float b) {
  vornResetState();
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

TEST_F(Sprites, TextureMappingOnRenderedPixels) {
  struct Case {
    const char* name;
    float offsetU, offsetV, zoom, scaleU, scaleV, rotation;
    // Expected texel column of pixel x and row of pixel y (pixel centres, nearest sampling).
    double (*column)(int x);
    double (*row)(int y);
  } cases[] = {
      {"identity", 0, 0, 1, 1, 1, 0, [](int x) { return x + 0.5; }, [](int y) { return y + 0.5; }},
      // The middle 75 %, mirrored top to bottom.
      {"mirror", 0, 0, 1, 0.75f, -0.75f, 0, [](int x) { return 32 + 0.75 * (x + 0.5 - 32); },
       [](int y) { return 32 - 0.75 * (y + 0.5 - 32); }},
      // The middle half.
      {"zoom 2", 0, 0, 2, 1, 1, 0, [](int x) { return 32 + 0.5 * (x + 0.5 - 32); },
       [](int y) { return 32 + 0.5 * (y + 0.5 - 32); }},
      // A full turn, but the quad is stretched to 4/3 of the view's height: the middle three
      // quarters of the texture's height show.
      {"rotation 360", 0, 0, 1, 1, 1, 360.0f, [](int x) { return x + 0.5; },
       [](int y) { return 32 + 0.75 * (y + 0.5 - 32); }},
      // The offset pans.
      {"offset", 0.25f, -0.125f, 1, 1, 1, 0, [](int x) { return x + 0.5 + 16; },
       [](int y) { return y + 0.5 - 8; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearTo(0, 0, 0);
    // 0x1: nearest texels; 0x140: no culling, no depth test, no blending.
    vornSprite(codedTexture(), c.offsetU, c.offsetV, c.zoom, c.scaleU, c.scaleV, c.rotation, 1.0f,
               0x141);
    std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, kSize, kSize);
    std::vector<uint8_t> flipped(pixels.size());
    for (int y = 0; y < kSize; ++y)
      std::copy_n(pixels.data() + (kSize - 1 - y) * kSize * 4, kSize * 4, flipped.data() + y * kSize * 4);
    std::string file = std::string("sprite-") + c.name + ".png";
    for (char& ch : file) ch = ch == ' ' ? '-' : ch;
    vornTestWritePng(vornTestOutputPath(file), flipped.data(), kSize, kSize);
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Wrapping (repeat) for the panned case.
        int column = static_cast<int>(std::floor(c.column(x))) & 63;
        int row = static_cast<int>(std::floor(c.row(y))) & 63;
        const uint8_t* p = pixels.data() + (y * kSize + x) * 4;
        if (p[0] != 4 * column || p[1] != 4 * row) {
          if (++wrong <= 3)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") shows texel (" << p[0] / 4 << ", "
                          << p[1] / 4 << "), expected (" << column << ", " << row << ")";
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(Sprites, StateIsLeftAsFound) {
  vornResetState();
  vornOrtho();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(0.5f, 0.0f, 0.0f);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0.0f, 0.25f, 0.0f);
  vornSprite(codedTexture(), 0.1f, 0.2f, 3, 1, 1, 45.0f, 0.5f, 0x2140);
  GLfloat m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_EQ(m[12], 0.5f);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_EQ(m[13], 0.25f);
  EXPECT_EQ(m[5], 1.0f);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(Sprites, ColourRules) {
  struct Case {
    const char* name;
    bool tinted;
    float red, green, blue, alpha;
    DrawFlags flags;
    float background[3];
    int expected[3];
  } cases[] = {
      // Alpha blend: colour (1, 1, 1, a) over blue -> (a, a, 1); (a, a, a, a) would give
      // (a^2, a^2, a^2 + 1 - a).
      {"sprite alpha blend", false, 0, 0, 0, 0.5f, 0x2140, {0, 0, 1}, {128, 128, 255}},
      // Additive: colour (a, a, a, a) over blue -> (a, a, 1).
      {"sprite additive", false, 0, 0, 0, 0.5f, 0x540, {0, 0, 1}, {128, 128, 255}},
      // Tinted: (r a, g a, b a, a) whatever the flags.
      {"tinted opaque", true, 1, 0, 0, 0.5f, 0x140, {0, 0, 1}, {128, 0, 0}},
      {"tinted additive", true, 0, 1, 0.5f, 0.5f, 0x540, {0.25f, 0, 0}, {64, 128, 64}},
      // A negative alpha makes every component negative: the colour is limited to 0.
      {"tinted negative", true, 1, 1, 1, -0.5f, 0x140, {1, 1, 1}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearTo(c.background[0], c.background[1], c.background[2]);
    if (c.tinted) {
      tintedSprite(whiteTexture(), 0, 0, 1, 1, 1, 0, c.red, c.green, c.blue, c.alpha, c.flags);
    } else {
      vornSprite(whiteTexture(), 0, 0, 1, 1, 1, 0, c.alpha, c.flags);
    }
    std::vector<uint8_t> pixel = vornTestReadPixels(20, 30, 1, 1);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(pixel[ch], c.expected[ch], 1) << "channel " << ch;
  }
}

TEST_F(Sprites, FillsTheActiveTargetsRegion) {
  Texture target{};
  target.width = 64;
  target.height = 64;
  target.scaleS = 0.5f;
  target.scaleT = 0.25f;
  clearTo(0, 0, 0);
  activeTarget = &target;
  vornSprite(whiteTexture(), 0, 0, 1, 1, 1, 0, 1.0f, 0x140);
  activeTarget = nullptr;
  std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, kSize, kSize);
  auto red = [&](int x, int y) { return pixels[(y * kSize + x) * 4]; };
  EXPECT_EQ(red(31, 15), 255);
  EXPECT_EQ(red(32, 15), 0);
  EXPECT_EQ(red(31, 16), 0);
}

TEST_F(Sprites, GrainOverlay) {
  if (!grainTexture) grainTexture = vornNoiseTexture(256, 256, 0x20);
  windowWidth = 640;
  windowHeight = 480;
  viewFraction = 1.0f;  // the whole window shows the grain's lower-left corner
  clearTo(0.5f, 0.5f, 0.5f);
  const uint32_t before = vornRandState;
  grainOverlay();
  EXPECT_EQ(vornRandState, vornRandStateAfter(before, 2)) << "two draws per frame";
  GLfloat m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_FLOAT_EQ(m[0], 2.5f);
  EXPECT_FLOAT_EQ(m[5], 3.3333333f);
  EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "left set: the grain is the frame's last drawing";
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  // Within about 7.5 % of the grey either way, and not uniform.
  std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, kSize, kSize);
  int changed = 0, below = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_LE(pixels[i], 138);
    ASSERT_GE(pixels[i], 118);
    changed += pixels[i] != 128;
    below += pixels[i] < 127;
  }
  EXPECT_GT(changed, 1000);
  EXPECT_GT(below, 100);
  // Another frame, another offset: the pattern jumps.
  clearTo(0.5f, 0.5f, 0.5f);
  grainOverlay();
  std::vector<uint8_t> next = vornTestReadPixels(0, 0, kSize, kSize);
  EXPECT_NE(next, pixels);
}
