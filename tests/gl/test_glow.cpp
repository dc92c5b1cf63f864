// Render targets and the glow: copies, the blur chain's sizes, taps, tint and squaring, and the
// stacked result.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/render/compositor.h"
#include "engine/render/renderstate.h"
#include "platform/gl.h"
#include "shell/shell.h"
#include "support/glcontext.h"

namespace {

constexpr int kSize = 64;

class Glow : public testing::Test {
 protected:
  void SetUp() override {
    vornTestGLContext(kSize, kSize);
    saved[0] = windowWidth;
    saved[1] = windowHeight;
    saved[2] = renderTexWidth;
    saved[3] = renderTexHeight;
    savedFraction = viewFraction;
    windowWidth = kSize;
    windowHeight = kSize;
    viewFraction = 1.0f;
    renderTexWidth = vornPow2Ceil(windowWidth);
    renderTexHeight = vornPow2Ceil(static_cast<int>(windowHeight * viewFraction));
    activeTarget = nullptr;
  }
  void TearDown() override {
    windowWidth = saved[0];
    windowHeight = saved[1];
    renderTexWidth = saved[2];
    renderTexHeight = saved[3];
    viewFraction = savedFraction;
    activeTarget = nullptr;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  int saved[4] = {};
  float savedFraction = 0;
};

// The whole of a texture as RGBA8, row 0 first (GL's bottom row).
std::vector<uint8_t> textureImage(const Texture* t) {
  std::vector<uint8_t> pixels(static_cast<size_t>(t->width) * t->height * 4);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Draws a grey rectangle (in pixels of the target region) into the active target's region.
void drawRect(float grey, int x0, int y0, int x1, int y1, int regionW, int regionH) {
  vornOrtho();
  vornSetDrawFlags(0x140);
  glDisable(GL_TEXTURE_2D);
  glColor4f(grey, grey, grey, 1.0f);
  auto nx = [&](int x) { return 2.0f * x / regionW - 1.0f; };
  auto ny = [&](int y) { return 2.0f * y / regionH - 1.0f; };
  glBegin(GL_QUADS);
  glVertex2f(nx(x0), ny(y0));
  glVertex2f(nx(x1), ny(y0));
  glVertex2f(nx(x1), ny(y1));
  glVertex2f(nx(x0), ny(y1));
  glEnd();
}

}  // namespace

TEST_F(Glow, CopyToTextureTakesTheTargetsRegion) {
  Texture* target = vornCreateRenderTarget();
  // A 64 x 48 picture region of a 64 x 64 texture.
  target->scaleT = 0.75f;
  vornResetState();
  activeTarget = target;
  drawRect(1.0f, 0, 0, 64, 48, 64, 48);
  vornCopyToTexture(target);
  std::vector<uint8_t> image = textureImage(target);
  EXPECT_EQ(image[(47 * 64 + 10) * 4], 255) << "inside the region";
  EXPECT_EQ(image[(48 * 64 + 10) * 4], 0) << "above the region: not copied";
}

TEST_F(Glow, BlurChainSizesTapsTintAndSquare) {
  TargetChain* chain = vornCreateTargetChain();
  ASSERT_EQ(chain->count, 5);
  for (int k = 0; k < chain->count; ++k) {
    EXPECT_EQ(chain->levels[k].width, kSize >> k);
    EXPECT_EQ(chain->levels[k].height, kSize >> k);
  }
  struct Case {
    int square;
    float tint[4];
    int expectedGreen;  // level 1, inside the rectangle, grey 0.5 drawn into level 0
    int expectedRed;
  } cases[] = {
      {0, {0.95f, 0.95f, 0.95f, 1.0f}, 121, 121},  // 0.5 x 0.95
      {1, {0.95f, 0.95f, 0.95f, 1.0f}, 57, 57},    // (0.5 x 0.95)^2
      {0, {0.5f, 1.0f, 1.0f, 1.0f}, 128, 64},      // the tint acts on the first step only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "square " << c.square << " red tint " << c.tint[0]);
    vornResetState();
    activeTarget = &chain->levels[0];
    // A grey block with edges on even pixels, so halving alone keeps them sharp.
    drawRect(0.5f, 16, 16, 48, 48, 64, 64);
    vornBlurChain(chain, c.square, 1.0f, 2, c.tint);
    EXPECT_EQ(activeTarget, &chain->levels[chain->count - 1]);

    std::vector<uint8_t> level1 = textureImage(&chain->levels[1]);
    auto at = [&](int x, int y) { return level1.data() + (y * 32 + x) * 4; };
    EXPECT_NEAR(at(16, 16)[1], c.expectedGreen, 2);
    EXPECT_NEAR(at(16, 16)[0], c.expectedRed, 2);
    // Two vertical taps one texel apart: the top and bottom edges spread over a row each way,
    // the left and right edges stay sharp.
    // Row 7 samples rows 15 and 17 of level 0 (outside, inside), row 8 rows 17 and 15 + 4.
    EXPECT_EQ(at(16, 6)[1], 0);
    EXPECT_GT(at(16, 7)[1], 0);
    EXPECT_LT(at(16, 7)[1], at(16, 16)[1]);
    EXPECT_NEAR(at(16, 8)[1], at(16, 7)[1], 1);
    EXPECT_NEAR(at(16, 9)[1], at(16, 16)[1], 1);
    EXPECT_EQ(at(7, 16)[1], 0);
    EXPECT_NEAR(at(8, 16)[1], at(16, 16)[1], 1);
    // Deeper levels: untinted averages of the level above (no second square).
    std::vector<uint8_t> level2 = textureImage(&chain->levels[2]);
    EXPECT_NEAR(level2[(8 * 16 + 8) * 4 + 1], c.expectedGreen, 3);
  }
}

TEST_F(Glow, DrawChainStacksLevelsAndGainZeroShowsLevelZeroAlone) {
  TargetChain* chain = vornCreateTargetChain();
  const float tint[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  auto render = [&](float gain) {
    vornResetState();
    activeTarget = &chain->levels[0];
    drawRect(1.0f, 28, 28, 36, 36, 64, 64);  // a small bright block
    drawRect(0.25f, 4, 4, 12, 60, 64, 64);   // a dim bar
    vornBlurChain(chain, 1, 1.0f, 2, tint);
    activeTarget = nullptr;
    vornDrawChain(chain, gain, 0);
    return vornTestReadPixels(0, 0, kSize, kSize);
  };
  std::vector<uint8_t> plain = render(0.0f);
  std::vector<uint8_t> level0 = textureImage(&chain->levels[0]);
  for (size_t i = 0; i < plain.size(); i += 4)
    ASSERT_EQ(plain[i + 1], level0[i + 1]) << "pixel " << i / 4;
  std::vector<uint8_t> glowing = render(1.0f);
  auto green = [](const std::vector<uint8_t>& p, int x, int y) {
    return static_cast<int>(p[(y * kSize + x) * 4 + 1]);
  };

  EXPECT_EQ(green(plain, 32, 24), 0);
  EXPECT_GT(green(glowing, 32, 24), 20) << "the glow reaches outside the bright block";
  EXPECT_GT(green(glowing, 32, 32), 250);
  EXPECT_LT(green(glowing, 20, 32), 8) << "dark stays dark between the block and the bar";
  EXPECT_GT(green(glowing, 32, 20), green(glowing, 32, 12)) << "the glow fades with distance";
  std::vector<uint8_t> flipped(glowing.size());
  for (int y = 0; y < kSize; ++y)
    std::copy_n(glowing.data() + (kSize - 1 - y) * kSize * 4, kSize * 4, flipped.data() + y * kSize * 4);
  vornTestWritePng(vornTestOutputPath("glow.png"), flipped.data(), kSize, kSize);
}

TEST_F(Glow, OneLevelChainOnlyCopies) {
  TargetChain* chain = vornCreateTargetChain();
  int fullCount = chain->count;
  chain->count = 1;
  vornResetState();
  activeTarget = &chain->levels[0];
  drawRect(1.0f, 0, 0, 64, 64, 64, 64);
  const float tint[4] = {1, 1, 1, 1};
  vornBlurChain(chain, 1, 1.0f, 2, tint);
  EXPECT_EQ(activeTarget, &chain->levels[0]);
  EXPECT_EQ(textureImage(&chain->levels[0])[4 * 100], 255);
  EXPECT_EQ(textureImage(&chain->levels[1])[4 * 100], 0) << "level 1 untouched";
  chain->count = fullCount;
}
