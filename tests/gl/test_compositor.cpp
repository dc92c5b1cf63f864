// The compositor: its shader passes against the fixed-function drawing they stand in for
// (layer tables, the glow's first step, the glow's stack with the title and the grain, the
// stack that adds up a deep chain's small levels first, and the fall-backs when a pass runs out
// of room), and the CPU texture matrix against GL's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/particles/particles.h"
#include "engine/render/compositor.h"
#include "platform/gl.h"
#include "shell/shell.h"
#include "support/glcontext.h"

namespace {

// Draws the same layers twice on a small offscreen view, once with shaders switched off and once
// with them on, reads both pictures back and compares their colour channels. The fixed-function
// picture is the reference, and a cumulative pass counter shows whether shaders really did the
// work. The switch, the unit limit and the view sizes are global state, so the fixture puts them
// back after each test. The pattern textures are built once and shared, so the tests only read
// them.
constexpr int kSize = 64;

class Compositor : public testing::Test {
 protected:
  void SetUp() override {
    vornTestGLContext(kSize, kSize);
    saved[0] = windowWidth;
    saved[1] = windowHeight;
    saved[2] = renderTexWidth;
    saved[3] = renderTexHeight;
    savedFraction = viewFraction;
    windowWidth = windowHeight = kSize;
    renderTexWidth = renderTexHeight = kSize;
    viewFraction = 1.0f;
    // A null target means the window, which is what vornTestReadPixels is asked for after each
    // drawing.
    activeTarget = nullptr;
  }
  void TearDown() override {
    windowWidth = saved[0];
    windowHeight = saved[1];
    renderTexWidth = saved[2];
    renderTexHeight = saved[3];
    viewFraction = savedFraction;
    activeTarget = nullptr;
    // A test may leave a unit limit or the fixed-function switch behind, even when an ASSERT
    // returns early; 0 gives back the driver's own number of units.
    vornCompositorLimitUnits(0);
    vornTestComposeWithShaders(true);
    // GL keeps an error until it is read, so one raised anywhere in the test body is caught here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  int saved[4] = {};
  float savedFraction = 0;
};

// A texture of kSize x kSize texels made from a pattern; mipmapped when flags lack 0x20.
Texture* patternTexture(int kind, DrawFlags flags, bool renderTarget = false) {
  std::vector<uint8_t> rgba(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = rgba.data() + (y * kSize + x) * 4;
      // Taken at texel centres, so both stay strictly between 0 and 1: x = 0 gives 0.0078 and x =
      // 63 gives 0.9922.
      const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
      switch (kind) {
        case 0:  // smooth ramps
          p[0] = static_cast<uint8_t>(255 * u);
          p[1] = static_cast<uint8_t>(255 * v);
          // The sine keeps this within 8 to 248, so the cast to a byte cannot overflow.
          p[2] = static_cast<uint8_t>(128 + 120 * std::sin(9 * u * v));
          break;
        case 1:  // a checker with odd steps, for filtering at texel edges
          p[0] = ((x / 3 + y / 5) % 2) ? 237 : 19;
          p[1] = static_cast<uint8_t>((x * 41 + y * 13) % 256);
          p[2] = ((x / 7 + y / 2) % 2) ? 201 : 66;
          break;
        default:  // bright spots, to saturate sums
          // The product reaches 400, so it is cut to 255 before the cast; converting a larger
          // float to uint8_t would be undefined.
          p[0] = p[1] = static_cast<uint8_t>(std::min(255.0f, 400 * std::fabs(std::sin(7 * u))));
          p[2] = static_cast<uint8_t>(255 * std::fabs(std::cos(5 * v)));
      }
      // Alpha falls from 255 to 192 across the picture, so a pass that wrongly brings texture
      // alpha into the colour gives a visible gradient.
      p[3] = static_cast<uint8_t>(255 - x);
    }
  // calloc leaves every field not set below at zero.
  Texture* t = static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  if (flags & 0x20)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
  else
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE,
                      rgba.data());
  t->width = t->height = kSize;
  t->flags = flags;
  t->renderTarget = renderTarget;
  // A render target's picture share, as the production's layer windows were composed for.
  t->scaleS = renderTarget ? 0.625f : 1.0f;
  t->scaleT = renderTarget ? 0.703125f : 1.0f;
  t->scaleR = 1.0f;
  return t;
}

struct Textures {
  Texture* scene;   // clamped, no mipmaps, a render target's addressing
  Texture* image;   // mipmapped, repeating
  Texture* bright;  // no mipmaps, repeating
  Texture* extra;
};
// Builds the set on the first call, with scene doubling as the "already made" mark. It needs a
// current GL context then, and the ids stay in use for later tests, so no test may delete or
// repaint these textures.
const Textures& textures() {
  static Textures t{};
  if (!t.scene) {
    t.scene = patternTexture(0, 0x22, true);
    t.image = patternTexture(1, 0);
    t.bright = patternTexture(2, 0x20);
    t.extra = patternTexture(1, 0x20);
  }
  return t;
}

// Goes through vornComposeLayers in both modes, so the caller picks the path beforehand with
// vornTestComposeWithShaders. The result is 64 * 64 * 4 = 16384 bytes.
std::vector<uint8_t> composeLayers(const std::vector<SpriteLayer>& layers) {
  vornResetState();  // the view black, as the table is drawn onto
  vornComposeLayers(layers.data(), static_cast<int>(layers.size()));
  return vornTestReadPixels(0, 0, kSize, kSize);
}

// The largest step between two pictures and the number of colour channels that differ at all: a
// wide rounding drift shows in the second even when the first is only 1.
struct Difference {
  int largest = 0;
  long channels = 0;
};
// Both pictures must have the same size, since b is indexed by a's length. Every fourth byte, the
// alpha, is left out. The subtraction is done in int, so 3 - 5 gives -2 and counts as 2 instead of
// wrapping.
Difference compareRgb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    const int delta = std::abs(a[i] - b[i]);
    d.largest = std::max(d.largest, delta);
    d.channels += delta != 0;
  }
  return d;
}

// Averages over the colour bytes only: 16384 bytes hold 12288 of them. The tests use it to rule
// out two nearly black pictures that agree because nothing was drawn.
double meanRgb(const std::vector<uint8_t>& p) {
  double sum = 0;
  for (size_t i = 0; i < p.size(); ++i)
    if (i % 4 != 3) sum += p[i];
  return sum / (p.size() * 3 / 4);
}

// Puts the fixed-function picture on the left and the shader one on the right. GL returns the
// bottom row first and a PNG starts at the top, so rows are flipped: for y = 0 the shader half
// copies source row 63 to byte offset 256, halfway along the 512-byte output row.
void savePair(const std::string& name, const std::vector<uint8_t>& fixed,
              const std::vector<uint8_t>& shaders) {
  std::vector<uint8_t> side(kSize * 2 * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int half = 0; half < 2; ++half)
      std::copy_n((half ? shaders : fixed).data() + (kSize - 1 - y) * kSize * 4, kSize * 4,
                  side.data() + (y * 2 * kSize + half * kSize) * 4);
  vornTestWritePng(vornTestOutputPath("compositor_" + name + ".png"), side.data(), 2 * kSize,
                   kSize);
}

}  // namespace

TEST_F(Compositor, TextureMatrixIsGlsOwnToTheBit) {
  // Sequences of the operations sprites use, run by GL and by TextureMatrix.
  struct Op {
    char kind;  // 't'ranslate, 's'cale, 'r'otate
    float x, y;
  };
  // Order matters, as each operation multiplies onto the matrix so far. The sequences include
  // mirroring (negative scales), turns about the centre (out to 0.5, rotate, back) and angles far
  // beyond 360 degrees, where the reduction of the angle can cost precision.
  const std::vector<std::vector<Op>> sequences = {
      {{'t', -0.175f, -0.125f}, {'t', 0.5f, 0.5f}, {'s', 0.5625f, -0.5625f}, {'r', 0, 0},
       {'t', -0.5f, -0.5f}},
      {{'s', 1.5f, 0.75f}, {'t', -0.1925f, -0.125f}, {'t', 0.5f, 0.5f},
       {'s', 0.421875f, -0.421875f}, {'r', 487.3f, 0}, {'t', -0.5f, -0.5f}},
      {{'t', 0, 0}, {'t', 0.5f, 0.5f}, {'s', 0.75f, -0.75f}, {'r', 40953.6f, 0},
       {'t', -0.5f, -0.5f}},
      {{'r', -33.0f, 0}, {'s', 1.35f, -1.18333f}, {'t', 0.3f, 0.7f}, {'r', 90.0f, 0}},
  };
  for (size_t i = 0; i < sequences.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "sequence " << i);
    TextureMatrix mine;
    mine.identity();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    for (const Op& op : sequences[i]) {
      if (op.kind == 't') {
        mine.translate(op.x, op.y, 0.0f);
        glTranslatef(op.x, op.y, 0.0f);
      } else if (op.kind == 's') {
        mine.scale(op.x, op.y, 1.0f);
        glScalef(op.x, op.y, 1.0f);
      } else {
        mine.rotateZ(op.x);
        glRotatef(op.x, 0.0f, 0.0f, 1.0f);
      }
    }
    GLfloat gl[16];
    glGetFloatv(GL_TEXTURE_MATRIX, gl);
    // The texture matrix is GL state that later drawing would inherit, so it goes back to
    // identity, and the mode back to modelview, before the comparison.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    // Exact equality instead of a tolerance: a matrix off by one rounding can move a sample across
    // a texel edge. Both arrays must therefore use GL's column-major order.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(mine.m[k], gl[k]) << "element " << k;
  }
}

TEST_F(Compositor, LayerTablesDrawTheFixedFunctionPicture) {
  const Textures& t = textures();
  // The four values share 0x140 and differ in the blend bit: 0x400 adds, 0x1000 multiplies, 0x2000
  // blends by alpha. The extra 0x2 clamps.
  const DrawFlags add = 0x540, addClamped = 0x542, multiply = 0x1140, alphaBlend = 0x2140;
  auto layer = [](const Texture* texture, float u, float v, float zoom, float su, float sv,
                  float rotation, float r, float g, float b, float a, DrawFlags flags) {
    return vornTintedLayer(texture, u, v, zoom, su, sv, rotation, r, g, b, a, flags);
  };
  std::vector<SpriteLayer> many;
  // Each copy is shifted by 0.01 and weighs only 0.07, so a layer dropped or drawn twice where the
  // pass ends changes the sum without everything saturating first.
  for (int i = 0; i < 17; ++i)
    many.push_back(layer(t.scene, -0.2f + 0.01f * i, -0.1f, 1, 0.6f, -0.6f, 0, 1, 0.5f, 0.25f,
                         0.07f, add));
  struct Case {
    const char* name;
    std::vector<SpriteLayer> layers;
    int unitLimit;   // 0: the driver's
    // Channels that may differ by one step: Mesa's own rounding is matched, but a mipmap level
    // chosen at a triangle's seam, or another Mesa's rounding, may still move a tie.
    long maxDiffering;
  } cases[] = {
      {"additive copies",
       {layer(t.scene, -0.175f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 1, 1, 0.8f, add),
        layer(t.scene, -0.2f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 0, 0, 0.8f, add),
        layer(t.scene, -0.15f, -0.125f, 1, 0.5625f, -0.5625f, 0, 0, 0, 1, 0.8f, add)},
       0, 40},
      {"multiply between",
       {layer(t.scene, -0.175f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 1, 1, 1.3f, add),
        layer(t.bright, 0, 0, 1, 0.75f, -0.75f, 0, 0.5f, 1, 1, 0.9f, add),
        layer(t.scene, -0.175f, -0.125f, 1, 0.0005625f, -0.5625f, 0, 1, 1, 1, 0.7f, multiply),
        layer(t.scene, -0.165f, -0.125f, 1, 0.5625f, -0.5625f, 0, 0.25f, 0.125f, 0.5f, 0.6f, add)},
       0, 40},
      {"rotated, mirrored, clamped",
       {layer(t.scene, -0.175f, -0.125f, 1, 0.421875f, -0.421875f, 487.3f, 0.65f, 0.975f, 0.35f,
              1.0f, addClamped),
        layer(t.scene, -0.175f, -0.125f, 1, 0.5625f, 0.5625f, 0, 0.5f, 0.75f, 0.5f, 0.9f,
              addClamped)},
       0, 40},
      {"mipmapped image turned and shrunk",
       {layer(t.image, 0, 0, 0.3f, 0.75f, -0.75f, 3240.0f * 12.3f, 0.5f, 1, 1, 0.8f, add),
        layer(t.image, 0.1f, 0.2f, 1, 0.75f, -0.75f, 0, 0.5f, 1, 0.5f, 0.6f, add)},
       0, 40},
      {"dark layers skipped",
       {layer(t.scene, -0.175f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 1, 1, 0.5f, add),
        layer(t.bright, 0, 0, 1, 0.75f, -0.75f, 0, 1, 1, 1, -0.2f, add),
        layer(t.bright, 0, 0, 1, 0.75f, -0.75f, 0, 1, 1, 1, 0.0015f, add)},
       0, 40},
      {"an alpha-blended layer ends the pass",
       {layer(t.scene, -0.175f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 1, 1, 0.9f, add),
        layer(t.image, 0, 0, 1, 1, 1, 20.0f, 1, 1, 1, 0.6f, alphaBlend),
        layer(t.bright, 0, 0, 1, 0.75f, -0.75f, 0, 0.3f, 0.3f, 1, 0.5f, add)},
       0, 40},
      {"more layers than a pass holds", many, 0, 40},
      {"more textures than units",
       {layer(t.scene, -0.175f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 1, 1, 0.6f, add),
        layer(t.bright, 0, 0, 1, 0.75f, -0.75f, 0, 1, 0.5f, 1, 0.5f, add),
        layer(t.extra, 0, 0, 2, 1, 1, 0, 0.5f, 1, 1, 0.5f, add),
        layer(t.scene, -0.1f, -0.125f, 1, 0.5625f, -0.5625f, 0, 0, 1, 0, 0.5f, add)},
       2, 40},
  };
  // The unit limit is set before either drawing, and the fixed-function picture is taken first as
  // the reference.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vornCompositorLimitUnits(c.unitLimit);
    vornTestComposeWithShaders(false);
    const std::vector<uint8_t> fixed = composeLayers(c.layers);
    vornTestComposeWithShaders(true);
    // If shaders were unavailable, the second drawing would also be fixed-function and the
    // comparison would prove nothing, so the test stops here.
    ASSERT_TRUE(vornComposeWithShaders()) << "this GL has shaders: the test needs them";
    const long passesBefore = vornCompositorCounters().shaderPasses;
    const std::vector<uint8_t> shaders = composeLayers(c.layers);
    // Exactly one pass is expected even for tables that do not fit: the layers left over must come
    // out by the fixed-function way and still match the reference.
    EXPECT_EQ(vornCompositorCounters().shaderPasses, passesBefore + 1) << "one pass";
    std::string file = c.name;
    std::replace(file.begin(), file.end(), ' ', '_');
    std::replace(file.begin(), file.end(), ',', '_');
    // Written before the checks, so the pictures are there to look at when a check fails.
    savePair(file, fixed, shaders);
    EXPECT_GT(meanRgb(fixed), 10.0) << "the table draws next to nothing";
    const Difference d = compareRgb(fixed, shaders);
    std::printf("%-40s largest difference %d, channels differing %ld\n", c.name, d.largest,
                d.channels);
    EXPECT_LE(d.largest, 1);
    EXPECT_LE(d.channels, c.maxDiffering);
  }
}

TEST_F(Compositor, GlowFirstStepAndStackDrawTheFixedFunctionPicture) {
  const Textures& t = textures();
  TargetChain* chain = vornCreateTargetChain();
  ASSERT_GE(chain->count, 5);
  const float tint[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  // The title over the glow, and the grain: noise texels as the production makes them.
  static Texture grain{};
  if (!grain.id) {
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (size_t i = 0; i < 256 * 256; ++i) {
      rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = static_cast<uint8_t>((i * 2654435761u) >> 24);
      rgba[4 * i + 3] = static_cast<uint8_t>((i * 40503u >> 7) % 20);
    }
    grain = vornTestTexture(rgba, 256);
  }
  Texture* const savedGrain = grainTexture;
  grainTexture = &grain;
  const SpriteLayer title =
      vornSpriteLayer(t.bright, 0, 0, 1, 1.35f, -1.18333f, 0, 0.5f, 0x542);
  const GrainPlacement placement{0.3125f, 0.71875f, 0.25f, 0.4444f};

  auto frame = [&](std::vector<uint8_t>* level1) {
    vornResetState();
    activeTarget = &chain->levels[0];
    const SpriteLayer picture[2] = {
        vornTintedLayer(t.scene, -0.175f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 1, 1, 1.0f, 0x540),
        vornTintedLayer(t.bright, 0, 0, 1, 0.75f, -0.75f, 0, 0.5f, 1, 1, 0.7f, 0x540)};
    vornComposeLayers(picture, 2);
    vornBlurChain(chain, 1, 1.0f, 2, tint);
    level1->resize(chain->levels[1].width * chain->levels[1].height * 4);
    glBindTexture(GL_TEXTURE_2D, chain->levels[1].id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level1->data());
    activeTarget = nullptr;
    if (vornComposeWithShaders()) {
      vornDrawChainWithOverlays(chain, 1.0f, 0, &title, 1, placement);
    } else {
      vornDrawChain(chain, 1.0f, 0);
      vornDrawSpriteLayer(title);
      vornDrawGrain(placement);
    }
    return vornTestReadPixels(0, 0, kSize, kSize);
  };

  std::vector<uint8_t> level1Fixed, level1Shaders;
  vornTestComposeWithShaders(false);
  EXPECT_FALSE(vornDrawsIntoTarget(&chain->levels[1])) << "the reference copies";
  const std::vector<uint8_t> fixed = frame(&level1Fixed);
  // The shaders' arithmetic with the targets copied from the back buffer as the reference does,
  // then drawn into the targets directly where the driver can: it rasterizes a texture the
  // other way up from the back buffer, so that a coordinate on a texel's edge may round the
  // other way, a step at most, more often in a small chain's many small levels.
  for (bool direct : {false, true})
    for (int units : {0, 4}) {
      SCOPED_TRACE(testing::Message() << "texture units " << (units ? "4" : "all")
                                      << (direct ? ", targets drawn into directly" : ""));
      vornCompositorLimitUnits(units);
      vornTestComposeWithShaders(true);
      vornSuspendDirectTargets(!direct);
#if !defined(VORN_GLES)
      // Mesa's drivers have frame buffer objects: the direct way is the one tested here.
      EXPECT_EQ(vornDrawsIntoTarget(&chain->levels[1]), direct);
#endif
      const long passesBefore = vornCompositorCounters().shaderPasses;
      const std::vector<uint8_t> shaders = frame(&level1Shaders);
      // The layers, the first blur step and the stack (with four units, the stack's first four
      // levels; the rest are added the fixed-function way).
      EXPECT_EQ(vornCompositorCounters().shaderPasses, passesBefore + 3);
      savePair(std::string(units ? "glow_four_units" : "glow") + (direct ? "_direct" : ""), fixed,
               shaders);
      const Difference step = compareRgb(level1Fixed, level1Shaders);
      const Difference d = compareRgb(fixed, shaders);
      std::printf("glow, %s units%s: level 1 %d / %ld, frame %d / %ld (largest / channels)\n",
                  units ? "4" : "all", direct ? ", direct" : "", step.largest, step.channels,
                  d.largest, d.channels);
      EXPECT_LE(step.largest, 1) << "level 1";
      EXPECT_LE(step.channels, 40) << "level 1";
      EXPECT_GT(meanRgb(fixed), 20.0);
      EXPECT_LE(d.largest, 1);
      EXPECT_LE(d.channels, direct ? 160 : 60);  // of 12288
    }
  vornSuspendDirectTargets(false);
  grainTexture = savedGrain;
}

TEST_F(Compositor, MoreShapesThanTheProgramTableHoldsKeepTheShaders) {
  const Textures& t = textures();
  vornTestComposeWithShaders(true);
  // Tables of 1 to 9 additive copies with the multiply after any one of them: 45 shapes, and
  // the same again with a second texture first: more than the table's 64 programs.
  auto table = [&](int adds, int multiplyAfter, bool image) {
    std::vector<SpriteLayer> layers;
    for (int i = 0; i < adds; ++i) {
      layers.push_back(vornTintedLayer(image && i == 0 ? t.bright : t.scene, -0.2f + 0.01f * i,
                                       -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 0.5f, 0.25f, 0.2f,
                                       0x542));
      if (i == multiplyAfter)
        layers.push_back(vornTintedLayer(t.scene, -0.175f, -0.125f, 1, 0.0005625f, -0.5625f, 0,
                                         1, 1, 1, 0.9f, 0x1140));
    }
    return layers;
  };
  const long builtBefore = vornCompositorCounters().programsBuilt;
  int shapes = 0;
  for (bool image : {false, true})
    for (int adds = 1; adds <= 9; ++adds)
      for (int after = 0; after < adds; ++after, ++shapes) composeLayers(table(adds, after, image));
  EXPECT_EQ(vornCompositorCounters().programsBuilt - builtBefore, shapes);
  ASSERT_GT(shapes, 64);
  EXPECT_TRUE(vornComposeWithShaders()) << "a full table gave up the shaders";
  // The first shape's program went first: it is built again, and still draws the picture.
  const std::vector<SpriteLayer> first = table(1, 0, false);
  const std::vector<uint8_t> shaders = composeLayers(first);
  EXPECT_EQ(vornCompositorCounters().programsBuilt - builtBefore, shapes + 1);
  vornTestComposeWithShaders(false);
  const Difference d = compareRgb(composeLayers(first), shaders);
  EXPECT_LE(d.largest, 1);
}

TEST_F(Compositor, WithoutShadersEverythingIsDrawnTheFixedFunctionWay) {
  vornTestComposeWithShaders(false);
  EXPECT_FALSE(vornComposeWithShaders());
  const Textures& t = textures();
  const long passesBefore = vornCompositorCounters().shaderPasses;
  const SpriteLayer layer =
      vornTintedLayer(t.scene, -0.175f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 1, 1, 1.0f, 0x540);
  const std::vector<uint8_t> composed = composeLayers({layer});
  vornResetState();
  vornDrawSpriteLayer(layer);
  const std::vector<uint8_t> drawn = vornTestReadPixels(0, 0, kSize, kSize);
  // With shaders off both routes should issue the same drawing, so not even one step of difference
  // is allowed.
  EXPECT_EQ(compareRgb(composed, drawn).channels, 0);
  // False tells the caller that the step was not done by a shader and is still to be drawn; the
  // unchanged counter below confirms that no pass ran.
  EXPECT_FALSE(vornComposeBlurStep(t.scene, t.bright, 1, 1.0f, 2, layer.colour));
  EXPECT_EQ(vornCompositorCounters().shaderPasses, passesBefore);
}

// A target drawn into directly keeps its last picture, where the back buffer is reset black every
// frame: layers that show nothing (all too dark, or none) must still leave it black, and a table
// the pass cannot hold whole draws its rest over black.
TEST_F(Compositor, LayersIntoATargetDirectlyStartFromBlack) {
  const Textures& t = textures();
  TargetChain* chain = vornCreateTargetChain();
  Texture* level = &chain->levels[0];
  vornTestComposeWithShaders(true);
  if (!vornDrawsIntoTarget(level)) GTEST_SKIP() << "this driver copies its targets";
  auto texels = [&]() {
    std::vector<uint8_t> rgba(static_cast<size_t>(level->width) * level->height * 4);
    glBindTexture(GL_TEXTURE_2D, level->id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  };
  auto compose = [&](const std::vector<SpriteLayer>& layers) {
    vornResetState();
    activeTarget = level;
    vornComposeLayers(layers.data(), static_cast<int>(layers.size()));
    vornCopyToTexture(level);  // nothing to do where the target is drawn into directly
    activeTarget = nullptr;
    return texels();
  };
  const SpriteLayer bright =
      vornTintedLayer(t.bright, 0, 0, 1, 0.75f, -0.75f, 0, 1, 1, 1, 0.9f, 0x540);
  const SpriteLayer dark = vornTintedLayer(t.bright, 0, 0, 1, 0.75f, -0.75f, 0, 1, 1, 1, 0.0f, 0x540);
  // An alpha-blended layer ends the pass; on its own it leaves no pass at all.
  const SpriteLayer blended =
      vornTintedLayer(t.image, 0, 0, 1, 1, 1, 20.0f, 1, 1, 1, 0.6f, 0x2140);
  ASSERT_GT(meanRgb(compose({bright})), 20.0) << "the first picture draws something";
  EXPECT_EQ(meanRgb(compose({dark})), 0.0) << "nothing shown";
  compose({bright});
  EXPECT_EQ(meanRgb(compose({})), 0.0) << "no layers";
  // The same layer drawn the fixed-function way over a black view, as the reference does.
  compose({bright});
  const std::vector<uint8_t> direct = compose({blended});
  vornSuspendDirectTargets(true);
  const std::vector<uint8_t> copied = compose({blended});
  vornSuspendDirectTargets(false);
  EXPECT_GT(meanRgb(copied), 5.0);
  const Difference d = compareRgb(copied, direct);
  EXPECT_LE(d.largest, 1) << "the layer over black";
}

#if !defined(VORN_GLES)
// The window's picture may itself live in a frame buffer object (Windows' off-screen runs draw
// into one of the platform's): drawing that returns from a target to the window binds that one
// again, not frame buffer 0.
TEST_F(Compositor, DrawingReturnsToTheWindowsOwnFramebuffer) {
  const Textures& t = textures();
  TargetChain* chain = vornCreateTargetChain();
  vornTestComposeWithShaders(true);
  if (!vornDrawsIntoTarget(&chain->levels[0])) GTEST_SKIP() << "this driver copies its targets";
  const float tint[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  const GrainPlacement placement{0.3125f, 0.71875f, 0.25f, 0.4444f};
  Texture* const savedGrain = grainTexture;
  grainTexture = t.image;
  auto frame = [&]() {
    vornResetState();
    activeTarget = &chain->levels[0];
    const SpriteLayer picture =
        vornTintedLayer(t.scene, -0.175f, -0.125f, 1, 0.5625f, -0.5625f, 0, 1, 1, 1, 1.0f, 0x540);
    vornComposeLayers(&picture, 1);
    vornBlurChain(chain, 1, 1.0f, 2, tint);
    activeTarget = nullptr;
    vornDrawChainWithOverlays(chain, 1.0f, 0, nullptr, 0, placement);
    return vornTestReadPixels(0, 0, kSize, kSize);
  };
  const std::vector<uint8_t> inWindow = frame();
  GLuint picture = 0, framebuffer = 0;
  glGenTextures(1, &picture);
  glBindTexture(GL_TEXTURE_2D, picture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  const std::vector<uint8_t> inFramebuffer = frame();
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(framebuffer)) << "the frame ends in the window's";
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &picture);
  grainTexture = savedGrain;
  EXPECT_GT(meanRgb(inFramebuffer), 20.0);
  // The two differ only as a texture and a back buffer are rasterized (other way up).
  const Difference d = compareRgb(inWindow, inFramebuffer);
  EXPECT_LE(d.largest, 1);
  EXPECT_LE(d.channels, 160);
}
#endif

// A chain deep enough for the stack to add its small levels up beforehand (at level 2's size):
// levels of one colour each give the level-by-level stack's bytes everywhere, whatever the
// magnification, so a level left out, counted twice or missing the gain shows at once; levels
// that are linear ramps (which linear filtering magnifies exactly, but for the edges' clamping)
// give them within a step inside, which a sum drawn or read half a texel off would not.
TEST_F(Compositor, StackAddsUpTheSmallLevelsAsTheLevelByLevelStackDoes) {
  constexpr int size = 128;  // levels 128 to 4 texels a side: six, four of them large
  vornTestGLContext(size, size);
  windowWidth = windowHeight = renderTexWidth = renderTexHeight = size;
  TargetChain* chain = vornCreateTargetChain();
  ASSERT_GE(chain->count, 6);
  static Texture clearGrain{};  // no grain at all: every texel's alpha 0
  if (!clearGrain.id) clearGrain = vornTestTexture(std::vector<uint8_t>(16 * 16 * 4, 0), 16);
  Texture* const savedGrain = grainTexture;
  grainTexture = &clearGrain;
  const GrainPlacement placement{0.0f, 0.0f, 1.0f, 1.0f};
  const float gain = 1.0f;  // the production's

  // Fills every level: flat (one colour a level) or ramps across and up.
  auto fill = [&](bool ramps) {
    for (int k = 0; k < chain->count; ++k) {
      const Texture& level = chain->levels[k];
      std::vector<uint8_t> rgba(static_cast<size_t>(level.width) * level.height * 4);
      for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) {
          uint8_t* p = &rgba[(static_cast<size_t>(y) * level.width + x) * 4];
          if (ramps) {
            p[0] = static_cast<uint8_t>(40.0f * (x + 0.5f) / level.width + 3 * k);
            p[1] = static_cast<uint8_t>(40.0f * (y + 0.5f) / level.height + 2 * k);
            p[2] = static_cast<uint8_t>(20 + 4 * k);
          } else {
            p[0] = static_cast<uint8_t>(7 + 9 * k);
            p[1] = static_cast<uint8_t>(30 - 4 * k);
            p[2] = static_cast<uint8_t>(k == chain->count - 1 ? 60 : 2 * k);
          }
          p[3] = 255;
        }
      glBindTexture(GL_TEXTURE_2D, level.id);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, level.width, level.height, GL_RGBA,
                      GL_UNSIGNED_BYTE, rgba.data());
    }
  };
  auto stack = [&]() {
    activeTarget = nullptr;
    if (vornComposeWithShaders()) {
      vornDrawChainWithOverlays(chain, gain, 0, nullptr, 0, placement);
    } else {
      vornDrawChain(chain, gain, 0);
      vornDrawGrain(placement);
    }
    return vornTestReadPixels(0, 0, size, size);
  };
  for (bool ramps : {false, true}) {
    SCOPED_TRACE(ramps ? "ramps" : "one colour a level");
    fill(ramps);
    vornTestComposeWithShaders(false);
    const std::vector<uint8_t> fixed = stack();
    vornTestComposeWithShaders(true);
    const long passesBefore = vornCompositorCounters().shaderPasses;
    const std::vector<uint8_t> shaders = stack();
    EXPECT_EQ(vornCompositorCounters().shaderPasses, passesBefore + 2) << "the sum, the stack";
    EXPECT_GT(meanRgb(fixed), 40.0);
    // Inside the picture, away from its edges, where the small levels' filters reach past
    // their pictures (half a texel of level 5, 16 pixels of the view) and the sum's own filter
    // reaches one texel of level 2 (4 pixels) further.
    const PictureRect picture = vornPicture();
    const int margin = 20;
    ASSERT_GT(picture.width, 4 * margin);
    ASSERT_GT(picture.height, 2 * margin);
    Difference d;
    for (int y = picture.y + margin; y < picture.y + picture.height - margin; ++y)
      for (int x = picture.x + margin; x < picture.x + picture.width - margin; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t i = (static_cast<size_t>(y) * size + x) * 4 + c;
          const int delta = std::abs(fixed[i] - shaders[i]);
          d.largest = std::max(d.largest, delta);
          d.channels += delta != 0;
        }
    std::printf("stack with the small levels summed, %s: largest difference %d, channels %ld\n",
                ramps ? "ramps" : "flat", d.largest, d.channels);
    EXPECT_LE(d.largest, ramps ? 1 : 0);
  }
  grainTexture = savedGrain;
}
