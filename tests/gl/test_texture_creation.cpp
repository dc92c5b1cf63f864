// Texture creation in a real Mesa context: mipmap levels and their edge texels read back with
// glGetTexImage, render targets and chains, solid and noise textures, the loading steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "platform/gl.h"
#include "shell/scratch.h"
#include "shell/shell.h"
#include "support/glcontext.h"

namespace {

struct LevelSize {
  int width, height;
};

// Counts levels by asking for each one's width until GL reports 0, its answer for a level that has
// no image. A repeated 1 x 1 level is therefore counted too. The bound of 20 only keeps the loop
// finite. The texture stays bound afterwards.
std::vector<LevelSize> levelSizes(unsigned id) {
  glBindTexture(GL_TEXTURE_2D, id);
  std::vector<LevelSize> sizes;
  for (int level = 0; level < 20; ++level) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    if (w == 0) break;
    sizes.push_back({w, h});
  }
  return sizes;
}

// The buffer is sized from the level's own dimensions, four bytes a texel, so callers index it as
// (y * width + x) * 4 + channel. A level without an image has width 0 and gives an empty vector.
std::vector<uint8_t> readLevel(unsigned id, int level) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
  std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

// Each test starts with a GL context and with loading steps switched off. Tests that count steps
// set playbackStarted to 0 themselves, and set it back to 1 once they have counted.
class TextureCreation : public testing::Test {
 protected:
  void SetUp() override {
    vornTestGLContext();
    playbackStarted = 1;  // the loading bar stays out of these pictures unless a test wants it
  }
  // GL keeps an error until it is asked for, so this one check fails a test for an error raised by
  // an earlier call in it, including calls inside the texture creators.
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

}  // namespace

// Each side halves per level and stays at 1 once it gets there. For 256 x 64 the height reaches 1
// at level 6, while the width still needs two more levels to get from 4 to 1, which makes nine in
// all.
TEST_F(TextureCreation, MipmapLevelSizes) {
  struct Case {
    int width, height;
    std::vector<LevelSize> levels;
  } cases[] = {
      {256, 64, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
      {2, 2, {{2, 2}, {1, 1}}},
      {4, 1, {{4, 1}, {2, 1}, {1, 1}}},
      {1, 1, {{1, 1}, {1, 1}}},  // a further level is always made
      {1, 4, {{1, 4}, {1, 2}, {1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rgba(static_cast<size_t>(c.width) * c.height * 4, 200);
    GLuint id;
    glGenTextures(1, &id);
    // vornBuildMipmaps is given no texture id: it fills whatever is bound to GL_TEXTURE_2D, so the
    // new texture must be bound before the call.
    glBindTexture(GL_TEXTURE_2D, id);
    vornBuildMipmaps(c.width, c.height, rgba.data());
    std::vector<LevelSize> got = levelSizes(id);
    // Has to be an ASSERT: the loop below indexes c.levels by the number of levels found and would
    // run past its end if there were too many.
    ASSERT_EQ(got.size(), c.levels.size()) << c.width << "x" << c.height;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].width, c.levels[i].width) << c.width << "x" << c.height << " level " << i;
      EXPECT_EQ(got[i].height, c.levels[i].height) << c.width << "x" << c.height << " level " << i;
    }
  }
}

// Zero padding without renormalisation shows at the edges of a uniform picture.
TEST_F(TextureCreation, UniformPictureLevelOneEdges) {
  Texture* t = vornSolidTexture(16, 16, 128, 128, 128, 255, vornVec3(1, 1, 1), 0);
  std::vector<uint8_t> level1 = readLevel(t->id, 1);
  ASSERT_EQ(level1.size(), 8u * 8 * 4);
  auto at = [&](int x, int y, int c) { return static_cast<int>(level1[(y * 8 + x) * 4 + c]); };
  // Alpha starts at 255 everywhere, so each lower value is weight lost outside the picture.
  // Mid-edge keeps 233/255, about 0.914. A corner keeps 213/255, about 0.835, which is 0.914
  // squared: the loss of two edges together. The second texel, 241, is higher than mid-edge, so
  // the loss does not fade evenly.
  const int edgeRow[8] = {213, 241, 230, 233, 233, 230, 241, 213};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(at(x, 0, 3), edgeRow[x]) << "top alpha, column " << x;
    EXPECT_EQ(at(x, 7, 3), edgeRow[x]) << "bottom alpha, column " << x;
    // Here x serves as the row number: the picture is square and uniform, so the left column must
    // show the same values as the top row.
    EXPECT_EQ(at(0, x, 3), edgeRow[x]) << "left alpha, row " << x;
  }
  // The four middle texels are far enough from every edge to keep the exact input values, which
  // shows that the filter's weights add up to one inside the picture.
  for (int y = 3; y <= 4; ++y)
    for (int x = 3; x <= 4; ++x) {
      EXPECT_EQ(at(x, y, 3), 255) << x << "," << y;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(at(x, y, c), 128) << x << "," << y << " c" << c;
    }
  const int corners[4][2] = {{0, 0}, {7, 0}, {0, 7}, {7, 7}};
  const int inwards[4][2] = {{1, 1}, {6, 1}, {1, 6}, {6, 6}};
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) {
      // Colours do not follow alpha: a corner falls from 128 to 117, a factor of about 0.914,
      // where alpha falls by 0.835. One texel diagonally inwards they overshoot to 132.
      EXPECT_EQ(at(corners[k][0], corners[k][1], c), 117) << "corner " << k << " c" << c;
      EXPECT_EQ(at(inwards[k][0], inwards[k][1], c), 132) << "inside corner " << k << " c" << c;
    }
  // The buffer was rebuilt level by level: level 0 still holds the picture itself.
  std::vector<uint8_t> level0 = readLevel(t->id, 0);
  for (size_t i = 0; i < level0.size(); ++i) ASSERT_EQ(level0[i], i % 4 == 3 ? 255 : 128) << i;
}

TEST_F(TextureCreation, SolidTextureRecord) {
  Texture* t = vornSolidTexture(128, 128, 0, 0, 0, 0, vornVec3(1, 1, 1), 0);
  EXPECT_NE(t->id, 0u);
  EXPECT_EQ(t->width, 128);
  EXPECT_EQ(t->height, 128);
  EXPECT_EQ(t->scaleS, 1.0f);
  EXPECT_EQ(t->scaleT, 1.0f);
  EXPECT_EQ(t->scaleR, 1.0f);
  EXPECT_EQ(t->flags, 0u);
  // 128, 64, 32, 16, 8, 4, 2 and 1 make eight levels, so level 7 in the loop below is the 1 x 1
  // one.
  EXPECT_EQ(levelSizes(t->id).size(), 8u) << "mipmapped down to 1x1";
  for (int level : {0, 3, 7})
    for (uint8_t v : readLevel(t->id, level)) ASSERT_EQ(v, 0) << "level " << level;

  // Low 8 bits of each colour, the scale as given, only the creator-kept flag bits.
  Texture* u = vornSolidTexture(4, 2, 0x1ff, 0x100, 7, 0x280, vornVec3(2, 3, 4), 0xffffffffu);
  EXPECT_EQ(u->flags, textureFlagMask);
  EXPECT_EQ(u->scaleS, 2.0f);
  EXPECT_EQ(u->scaleT, 3.0f);
  EXPECT_EQ(u->scaleR, 4.0f);
  EXPECT_EQ(levelSizes(u->id).size(), 1u) << "0x20: level 0 only";
  std::vector<uint8_t> texels = readLevel(u->id, 0);
  // Only the low byte counts, with no clamping: 0x1ff gives 0xff, 0x100 gives 0 and 0x280 gives
  // 0x80. Clamping would have turned the last two into 0xff.
  for (size_t i = 0; i < texels.size(); i += 4) {
    EXPECT_EQ(texels[i + 0], 0xff);
    EXPECT_EQ(texels[i + 1], 0x00);
    EXPECT_EQ(texels[i + 2], 7);
    EXPECT_EQ(texels[i + 3], 0x80);
  }
}

// Of the bits tried, only 0x20 and 0x8000000 survive. In 0x080000a4 the 0x80 and 0x04 are dropped.
// The level count proves that the kept 0x20 also takes effect: a 2 x 2 texture has one level with
// it and two without.
TEST_F(TextureCreation, KeptFlagsTable) {
  const struct {
    DrawFlags given, kept;
  } cases[] = {{0x22, 0x20}, {0x0, 0x0}, {0x8000000, 0x8000000}, {0x4000001, 0x0},
               {0x080000a4, 0x08000020}};
  for (const auto& c : cases) {
    Texture* t = vornSolidTexture(2, 2, 1, 2, 3, 4, vornVec3(1, 1, 1), c.given);
    EXPECT_EQ(t->flags, c.kept) << std::hex << c.given;
    EXPECT_EQ(levelSizes(t->id).size(), (c.kept & 0x20) ? 1u : 2u) << std::hex << c.given;
  }
}

// Replays the generator from the same seed and compares texel by texel. Each texel takes an
// integer draw for grey and then a float draw for alpha; swapping them, or adding a draw, would
// change every picture made from a given seed.
TEST_F(TextureCreation, NoiseDrawsTwicePerTexelIntegerFirst) {
  vornRandState = 12345u;
  Texture* t = vornNoiseTexture(64, 32, 0x20);
  EXPECT_EQ(vornRandState, vornRandStateAfter(12345u, 2 * 64 * 32));
  EXPECT_EQ(t->width, 64);
  EXPECT_EQ(t->height, 32);
  EXPECT_EQ(t->flags, 0x20u);
  EXPECT_EQ(t->scaleS, 1.0f);
  EXPECT_EQ(t->scaleT, 1.0f);
  EXPECT_EQ(t->scaleR, 1.0f);
  std::vector<uint8_t> texels = readLevel(t->id, 0);
  // Rewinds to the seed for the replay, so the check of the final state has to come before this
  // line.
  vornRandState = 12345u;
  for (size_t i = 0; i < texels.size(); i += 4) {
    int g = vornRand() & 255;
    int a = static_cast<int>(vornRandf() * 20);
    ASSERT_EQ(texels[i + 0], g) << i / 4;
    ASSERT_EQ(texels[i + 1], g) << i / 4;
    ASSERT_EQ(texels[i + 2], g) << i / 4;
    ASSERT_EQ(texels[i + 3], a) << i / 4;
  }
}

// 65536 texels spread over 20 alphas and 256 greys give the averages noted below. The seed is
// fixed, so the counts are the same on every run and the lower bounds cannot fail by chance.
TEST_F(TextureCreation, NoiseRangesAtProductionSize) {
  vornRandState = 0;
  Texture* t = vornNoiseTexture(256, 256, 0x20);
  std::vector<uint8_t> texels = readLevel(t->id, 0);
  int histogram[256] = {}, alphas[256] = {};
  for (size_t i = 0; i < texels.size(); i += 4) {
    ASSERT_EQ(texels[i], texels[i + 1]);
    ASSERT_EQ(texels[i], texels[i + 2]);
    ++histogram[texels[i]];
    ++alphas[texels[i + 3]];
  }
  for (int a = 20; a < 256; ++a) EXPECT_EQ(alphas[a], 0) << "alpha " << a;
  for (int a = 0; a < 20; ++a) EXPECT_GT(alphas[a], 2800) << "alpha " << a;  // ~3277 each
  for (int g = 0; g < 256; ++g) EXPECT_GT(histogram[g], 150) << "grey " << g;  // ~256 each

  // Mipmapped noise gets all its levels.
  Texture* m = vornNoiseTexture(16, 8, 0);
  EXPECT_EQ(levelSizes(m->id).size(), 5u);
}

// vornRandf can return exactly 1.0 (its last 128 states round up): that draw gives alpha 20.
TEST_F(TextureCreation, NoiseAlphaOfTheLargestDraw) {
  // The state before a draw whose successor is 0xffffffff: s x 69069 + 1 = 0xffffffff.
  uint32_t inverse = 1;  // 69069^-1 mod 2^32 by Newton's iteration
  // 69069 leaves 1 when divided by 4, so the starting value 1 is already right in its low 2 bits.
  // Each round doubles that to 4, 8, 16 and 32 bits; the fifth changes nothing. Unsigned
  // wrap-around supplies the mod 2^32.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  uint32_t beforeAlpha = (0xffffffffu - 1u) * inverse;
  // Steps the generator back once more, because a texel draws its grey before its alpha. The
  // single texel then uses exactly two draws and ends on 0xffffffff.
  uint32_t beforeGrey = (beforeAlpha - 1u) * inverse;
  vornRandState = beforeGrey;
  Texture* t = vornNoiseTexture(1, 1, 0x20);
  EXPECT_EQ(vornRandState, 0xffffffffu);
  EXPECT_EQ(readLevel(t->id, 0)[3], 20);
}

TEST_F(TextureCreation, TargetFormatFollowsTheFrameBuffer) {
  GLint r, g, b, a;
  glGetIntegerv(GL_RED_BITS, &r);
  glGetIntegerv(GL_GREEN_BITS, &g);
  glGetIntegerv(GL_BLUE_BITS, &b);
  glGetIntegerv(GL_ALPHA_BITS, &a);
  // The bits are summed before the comparison: 8/8/8/8 gives 32 and selects GL_RGBA8, while
  // 8/8/8/0 gives 24 and selects GL_RGB8.
  EXPECT_EQ(vornTargetFormat(), r + g + b + a > 31 ? static_cast<unsigned>(GL_RGBA8)
                                                   : static_cast<unsigned>(GL_RGB8))
      << r << "/" << g << "/" << b << "/" << a;
}

TEST_F(TextureCreation, RenderTargetAndChainFor640x480) {
  windowWidth = 640;
  windowHeight = 480;
  viewFraction = 0.75f;
  // 640 rounds up to 1024, and 480 x 0.75 = 360 rounds up to 512. The scales expected below are
  // the used shares, 640/1024 = 0.625 and 360/512 = 0.703125, both exact in a float, so they can
  // be compared with EXPECT_EQ.
  renderTexWidth = vornPow2Ceil(windowWidth);
  renderTexHeight = vornPow2Ceil(static_cast<int>(windowHeight * viewFraction));
  playbackStarted = 0;
  int steps = loadingSteps;
  Texture* t = vornCreateRenderTarget();
  EXPECT_EQ(loadingSteps, steps + 1) << "a render target is one loading step";
  playbackStarted = 1;
  EXPECT_EQ(t->width, 1024);
  EXPECT_EQ(t->height, 512);
  EXPECT_EQ(t->scaleS, 0.625f);
  EXPECT_EQ(t->scaleT, 0.703125f);
  EXPECT_EQ(t->scaleR, 1.0f);
  // The single target carries 0x2 as well as 0x20, whereas the chain levels further down carry
  // 0x20 alone.
  EXPECT_EQ(t->flags, 0x22u);
  EXPECT_TRUE(t->renderTarget);
  ASSERT_EQ(levelSizes(t->id).size(), 1u);
  GLint format = 0;
  glBindTexture(GL_TEXTURE_2D, t->id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(static_cast<unsigned>(format), vornTargetFormat());
  // Only the colours must be black. Alpha is left out because a GL_RGB8 texture has none and reads
  // back as 255.
  std::vector<uint8_t> texels = readLevel(t->id, 0);
  for (size_t i = 0; i < texels.size(); i += 4)
    ASSERT_EQ(texels[i] | texels[i + 1] | texels[i + 2], 0) << i;

  playbackStarted = 0;
  steps = loadingSteps;
  TargetChain* chain = vornCreateTargetChain();
  EXPECT_EQ(loadingSteps, steps) << "the chain is not a loading step";
  playbackStarted = 1;
  // Level 8 is 4 x 2 texels and holds 2.5 x 1.4 pixels of the picture. A tenth level of 2 x 1
  // would hold only 0.7 of a pixel in height, so the chain stops at nine.
  ASSERT_EQ(chain->count, 9);
  for (int k = 0; k < chain->count; ++k) {
    const Texture& level = chain->levels[k];
    EXPECT_EQ(level.width, 1024 >> k) << k;
    EXPECT_EQ(level.height, 512 >> k) << k;
    EXPECT_EQ(level.flags, 0x20u) << k;
    // Picture and texture halve together, so the used share is the same on every level.
    EXPECT_EQ(level.scaleS, 0.625f) << k;
    EXPECT_EQ(level.scaleT, 0.703125f) << k;
    EXPECT_EQ(level.scaleR, 1.0f) << k;
    EXPECT_NE(level.id, 0u);
    std::vector<LevelSize> sizes = levelSizes(level.id);
    ASSERT_EQ(sizes.size(), 1u) << k;
    EXPECT_EQ(sizes[0].width, 1024 >> k);
    EXPECT_EQ(sizes[0].height, 512 >> k);
  }
  EXPECT_EQ(chain->levels[8].width, 4);
  EXPECT_EQ(chain->levels[8].height, 2);
  EXPECT_NE(chain->levels[0].id, chain->levels[1].id);
}

TEST_F(TextureCreation, EveryCreatorIsOneLoadingStep) {
  playbackStarted = 0;
  int steps = loadingSteps;
  vornSolidTexture(8, 8, 1, 2, 3, 4, vornVec3(1, 1, 1), 0);
  EXPECT_EQ(loadingSteps, steps + 1);
  vornNoiseTexture(8, 8, 0x20);
  EXPECT_EQ(loadingSteps, steps + 2);
  playbackStarted = 1;
  vornSolidTexture(8, 8, 1, 2, 3, 4, vornVec3(1, 1, 1), 0);
  EXPECT_EQ(loadingSteps, steps + 2) << "no steps once playback has started";
}

// The mipmap builder takes its working blocks from the scratch pool; when they do not fit,
// the pool's own message ends the program.
TEST_F(TextureCreation, MipmapsBeyondTheScratchPoolAreFatal) {
  // Makes the child process start the test program afresh instead of only forking, since a GL
  // driver may have threads running that a fork would not carry over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child prints "256 fits" between the two builds, so the pattern proves that the first
  // succeeded and the second ran out. Should both succeed, exit code 0 fails the test. What the
  // child takes from the pool does not affect the parent.
  EXPECT_EXIT(
      {
        vornTestGLContext();
        tempmalloc(scratchPoolSize - 1024u * 1024u);  // leave 1 MiB
        std::vector<uint8_t> rgba(256 * 256 * 4, 9);   // needs ~0.5 MiB: fits
        GLuint id;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        vornBuildMipmaps(256, 256, rgba.data());
        std::fprintf(stderr, "256 fits\n");
        std::vector<uint8_t> big(512 * 512 * 4, 9);    // needs ~2 MiB: does not
        vornBuildMipmaps(512, 512, big.data());
        std::exit(0);
      },
      testing::ExitedWithCode(1), "256 fits.*out of tempmalloc");
  // A request for zero bytes serves as a marker of the pool's position. Getting the same address
  // after the build means that every working block was released.
  void* mark = tempmalloc(0);
  std::vector<uint8_t> rgba(64 * 64 * 4, 9);
  GLuint id;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  vornBuildMipmaps(64, 64, rgba.data());
  EXPECT_EQ(tempmalloc(0), mark) << "scratch memory is given back";
}

// Every chain level is at least 1 x 1 texels and holds at least one pixel of the picture each
// way, at any picture size: very wide or very tall pictures end their chain early instead of
// making levels 0 texels high (2000x100 and 4000x240 once did). The sizes the production was
// composed for keep their levels.
TEST_F(TextureCreation, ChainLevelsNeverDegenerate) {
  struct Case {
    int width, height;
    float fraction;
    int levels;  // -1: any
  } cases[] = {
      {640, 480, 0.75f, 9},     {1280, 720, 1.0f, 10},  {160, 90, 1.0f, 7},
      {2000, 100, 1.0f, -1},    {4000, 240, 0.75f, -1}, {100, 2000, 1.0f, -1},
      {1366, 768, 1.0f, -1},    {1920, 1200, 0.90000004f, -1}, {16, 16, 0.75f, -1},
      {3, 1, 1.0f, 1},
  };
  const int savedW = windowWidth, savedH = windowHeight;
  const float savedFraction = viewFraction;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    windowWidth = c.width;
    windowHeight = c.height;
    viewFraction = c.fraction;
    // Derives renderTexWidth and renderTexHeight from the three globals just set, so it must come
    // after them and before the chain is created.
    vornSetRenderTextureSize();
    TargetChain* chain = vornCreateTargetChain();
    ASSERT_GE(chain->count, 1);
    if (c.levels >= 0) {
      EXPECT_EQ(chain->count, c.levels);
    }
    for (int k = 0; k < chain->count; ++k) {
      const Texture& level = chain->levels[k];
      EXPECT_EQ(level.width, renderTexWidth >> k) << k;
      EXPECT_EQ(level.height, renderTexHeight >> k) << k;
      EXPECT_GE(level.width, 1) << k;
      EXPECT_GE(level.height, 1) << k;
      // Truncation makes this a test for one whole pixel. For 2000 x 100 the texture is 128 high
      // with scale 0.78125: level 6 has 2 texels and 1.56 pixels, while level 7 would have 1 texel
      // and 0.78, so at most seven levels pass.
      EXPECT_GE(static_cast<int>(level.width * level.scaleS), 1) << k;
      EXPECT_GE(static_cast<int>(level.height * level.scaleT), 1) << k;
      EXPECT_TRUE(level.renderTarget);
      std::vector<LevelSize> sizes = levelSizes(level.id);
      ASSERT_EQ(sizes.size(), 1u) << k;
      EXPECT_EQ(sizes[0].width, level.width) << k;
      EXPECT_EQ(sizes[0].height, level.height) << k;
    }
  }
  windowWidth = savedW;
  windowHeight = savedH;
  viewFraction = savedFraction;
}

// A picture the driver's textures cannot hold ends the program with a text that names the size
// and the limit, before anything is drawn; one pixel less a side is fine.
TEST_F(TextureCreation, PictureBeyondTheTextureLimitIsFatal) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  ASSERT_GT(limit, 0);
  windowWidth = limit;
  windowHeight = 64;
  viewFraction = 1.0f;
  vornSetRenderTextureSize();
  // Rounding up to a power of two must leave the limit unchanged, which holds because the limit is
  // itself one. One pixel more would round up to twice the limit.
  EXPECT_EQ(renderTexWidth, limit);
  EXPECT_EQ(renderTexHeight, 64);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Used as a regular expression: the .* skips the wording between the size and the limit, so only
  // those parts of the message are fixed.
  const std::string text = "The picture of " + std::to_string(limit + 1) +
                           "x64 pixels is larger than .*GL_MAX_TEXTURE_SIZE " +
                           std::to_string(limit);
  // If the size were accepted, the child would reach exit code 0 and fail the test, so the message
  // has to come from vornSetRenderTextureSize itself, before any texture is created.
  EXPECT_EXIT(
      {
        vornTestGLContext();
        windowWidth = limit + 1;
        windowHeight = 64;
        viewFraction = 1.0f;
        vornSetRenderTextureSize();
        std::exit(0);
      },
      testing::ExitedWithCode(1), text);
}
