// Render state: the DrawFlags word against the GL state it leaves, the reset, viewports,
// projections, cameras, the full-view quad and the state save/restore.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/render/renderstate.h"
#include "platform/gl.h"
#include "shell/shell.h"
#include "support/glcontext.h"

namespace {

// Fits state that holds one value. The box, colour and polygon mode queries write two or four
// values and need their own arrays. If GL rejects the name, the result stays 0 and the error waits
// for the check in TearDown.
GLint getInt(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// For texture switches such as GL_TEXTURE_2D and the coordinate generators, glIsEnabled answers
// for the active texture unit only.
bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// The field order matters: SetUp fills this from a brace list in the order width, height,
// fraction, aspect.
struct ShellGeometry {
  int width, height;
  float fraction, aspect;
};

// Tests change the shell's globals; put them back so other tests see the defaults.
class RenderState : public testing::Test {
 protected:
  void SetUp() override {
    vornTestGLContext(64, 64);
    saved = {windowWidth, windowHeight, viewFraction, displayAspect};
    savedFsaa = fsaaEnabled;
    // Cleared rather than saved, here and in TearDown. Tests point it at Texture objects on their
    // own stack, and such a pointer must not outlive the test.
    activeTarget = nullptr;
  }
  // Runs after a failed check too, so a broken test still gives the globals back. GL state is not
  // restored here, so each test has to set up the GL state it depends on.
  void TearDown() override {
    windowWidth = saved.width;
    windowHeight = saved.height;
    viewFraction = saved.fraction;
    displayAspect = saved.aspect;
    fsaaEnabled = savedFsaa;
    activeTarget = nullptr;
    // Errors stay pending in GL until they are read, so this catches a bad call made anywhere in
    // the test body.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  ShellGeometry saved{};
  int savedFsaa = 0;
};

// One row pairs a flags word with the GL state expected after vornSetDrawFlags. A field that is
// not checked for a row holds kNone.
struct FlagCase {
  DrawFlags flags;
  bool cull;
  GLenum cullMode;   // checked when cull
  bool depthTest;
  bool depthWrite;
  GLenum depthFunc;
  bool blend;
  GLenum blendSrc, blendDst;  // checked when blend
  bool alphaTest;             // switched on by this word (alpha func GL_GREATER 0)
  GLenum shade;
  bool stencil;
};

// Has the same value as GL_ZERO. The rows write GL_ZERO where a blend factor of zero is really
// expected and kNone where nothing is compared.
constexpr GLenum kNone = 0;
// Bits combine within a row: 0x2140 is 0x2000 + 0x100 + 0x40, so alpha blending, no depth test or
// write, no culling. In 0xC0 the no-cull bit 0x40 beats the front-cull bit 0x80. Rows that blend
// expect GL_LEQUAL, the others GL_LESS. Only the winning blend bit counts: 0x2400 blends
// additively and leaves the alpha test off although 0x2000 is set.
const FlagCase flagCases[] = {
    // flags       cull   mode       depth  write  func        blend  src                     dst                     alpha  shade      stencil
    {0x0,          true,  GL_BACK,   true,  true,  GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, false},
    {0x80,         true,  GL_FRONT,  true,  true,  GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, false},
    {0x40,         false, kNone,     true,  true,  GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, false},
    {0xC0,         false, kNone,     true,  true,  GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, false},
    {0x100,        true,  GL_BACK,   false, false, GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, false},
    {0x200,        true,  GL_BACK,   true,  false, GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, false},
    {0x300,        true,  GL_BACK,   false, false, GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, false},
    {0x400,        true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ONE, GL_ONE,                                 false, GL_SMOOTH, false},
    {0x800,        true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ZERO, GL_ONE_MINUS_SRC_COLOR,                false, GL_SMOOTH, false},
    {0x1000,       true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ZERO, GL_SRC_COLOR,                          false, GL_SMOOTH, false},
    {0x2000,       true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,           true,  GL_SMOOTH, false},
    {0x40000,      true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ONE, GL_ONE_MINUS_SRC_COLOR,                 false, GL_SMOOTH, false},
    {0x20000000,   true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_DST_ALPHA, GL_ZERO,                          false, GL_SMOOTH, false},
    {0x40000000,   true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA,           false, GL_SMOOTH, false},
    // Priorities: 0x400, 0x800, 0x1000, 0x2000, 0x40000000, 0x20000000, 0x40000.
    {0x2400,       true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ONE, GL_ONE,                                 false, GL_SMOOTH, false},
    {0x1800,       true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ZERO, GL_ONE_MINUS_SRC_COLOR,                false, GL_SMOOTH, false},
    {0x3000,       true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ZERO, GL_SRC_COLOR,                          false, GL_SMOOTH, false},
    {0x40002000,   true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,           true,  GL_SMOOTH, false},
    {0x60000000,   true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA,           false, GL_SMOOTH, false},
    {0x20040000,   true,  GL_BACK,   true,  true,  GL_LEQUAL,  true,  GL_DST_ALPHA, GL_ZERO,                          false, GL_SMOOTH, false},
    {0x40000040,   false, kNone,     true,  true,  GL_LEQUAL,  true,  GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA,           false, GL_SMOOTH, false},
    // Shading and stencil marking.
    {0x8000,       true,  GL_BACK,   true,  true,  GL_LESS,    false, kNone, kNone,                                   false, GL_FLAT,   false},
    {0x200000,     true,  GL_BACK,   true,  true,  GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, true},
    // The grain overlay's word 8512 and the glow's additive levels.
    {0x2140,       false, kNone,     false, false, GL_LEQUAL,  true,  GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,           true,  GL_SMOOTH, false},
    {0x540,        false, kNone,     false, false, GL_LEQUAL,  true,  GL_ONE, GL_ONE,                                 false, GL_SMOOTH, false},
    // Texture bits are not render bits.
    {0x0C18003F,   true,  GL_BACK,   true,  true,  GL_LESS,    false, kNone, kNone,                                   false, GL_SMOOTH, false},
};

// A state unlike anything the flags produce, so that every field a word sets is seen to change.
void dirtyState() {
  // Switches the table mostly expects on start off, and blending, which the plain rows expect off,
  // starts on. A word that forgets to set one of them then fails in some row.
  glDisable(GL_CULL_FACE);
  glCullFace(GL_FRONT_AND_BACK);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_DST_COLOR);
  glDisable(GL_ALPHA_TEST);
  // GL_NEVER doubles as a marker: DrawFlagsTable reads it back to prove that a word without alpha
  // blending left the alpha function alone.
  glAlphaFunc(GL_NEVER, 0.5f);
  glShadeModel(GL_FLAT);
  glDisable(GL_STENCIL_TEST);
  // The same marker for the stencil function. Reference 7 and mask 0x0F also differ from the 1 and
  // the full mask that the stencil bit must set.
  glStencilFunc(GL_NEVER, 7, 0x0F);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
}

}  // namespace

TEST_F(RenderState, DrawFlagsTable) {
  for (const FlagCase& c : flagCases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    // Every row needs a fresh start, because a word that switches on the alpha or stencil test is
    // not undone by the next word. Without this, the row after 0x2000 would still see the alpha
    // test on.
    dirtyState();
    vornSetDrawFlags(c.flags);
    EXPECT_EQ(enabled(GL_CULL_FACE), c.cull);
    // With culling off the mode has no effect, so whatever the word leaves there is accepted. The
    // blend factors below are treated the same way.
    if (c.cull) {
      EXPECT_EQ(getInt(GL_CULL_FACE_MODE), static_cast<GLint>(c.cullMode));
    }
    EXPECT_EQ(enabled(GL_DEPTH_TEST), c.depthTest);
    EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), c.depthWrite ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(getInt(GL_DEPTH_FUNC), static_cast<GLint>(c.depthFunc));
    EXPECT_EQ(enabled(GL_BLEND), c.blend);
    if (c.blend) {
      EXPECT_EQ(getInt(GL_BLEND_SRC), static_cast<GLint>(c.blendSrc));
      EXPECT_EQ(getInt(GL_BLEND_DST), static_cast<GLint>(c.blendDst));
    }
    EXPECT_EQ(enabled(GL_ALPHA_TEST), c.alphaTest);
    if (c.alphaTest) {
      EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_GREATER);
      // Starts at a value the reference cannot have, since GL clamps it to 0..1. A query that
      // wrote nothing would therefore fail the comparison.
      GLfloat ref = -1.0f;
      glGetFloatv(GL_ALPHA_TEST_REF, &ref);
      EXPECT_EQ(ref, 0.0f);
    } else {
      EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_NEVER) << "alpha function touched";
    }
    EXPECT_EQ(getInt(GL_SHADE_MODEL), static_cast<GLint>(c.shade));
    EXPECT_EQ(enabled(GL_STENCIL_TEST), c.stencil);
    if (c.stencil) {
      EXPECT_EQ(getInt(GL_STENCIL_FUNC), GL_ALWAYS);
      // The reference reads back clamped to the stencil buffer's range; the mask as a double
      // keeps all 32 bits.
      if (getInt(GL_STENCIL_BITS) > 0) {
        EXPECT_EQ(getInt(GL_STENCIL_REF), 1);
      }
      GLdouble mask = 0.0;
      glGetDoublev(GL_STENCIL_VALUE_MASK, &mask);
      // This is 2^32 - 1, a mask with all 32 bits set. A double holds it exactly, while a float
      // would round it up to 4294967296.
      EXPECT_EQ(mask, 4294967295.0);
      EXPECT_EQ(getInt(GL_STENCIL_FAIL), GL_KEEP);
      EXPECT_EQ(getInt(GL_STENCIL_PASS_DEPTH_FAIL), GL_KEEP);
      EXPECT_EQ(getInt(GL_STENCIL_PASS_DEPTH_PASS), GL_DECR);
    } else {
      EXPECT_EQ(getInt(GL_STENCIL_FUNC), GL_NEVER) << "stencil function touched";
    }
  }
}

TEST_F(RenderState, AlphaAndStencilTestsAreOnlyEverSwitchedOn) {
  vornSetDrawFlags(0x2000 | 0x200000);
  // Word 0 asks for neither test, yet both must survive it, while blending is switched off again.
  // Code that draws after such a word keeps these tests until something else turns them off.
  vornSetDrawFlags(0);
  EXPECT_TRUE(enabled(GL_ALPHA_TEST));
  EXPECT_TRUE(enabled(GL_STENCIL_TEST));
  EXPECT_FALSE(enabled(GL_BLEND));
  vornResetState();
  EXPECT_FALSE(enabled(GL_STENCIL_TEST));
  // The reset takes the stencil test off, but neutralises the alpha test through its function:
  // GL_ALWAYS lets every fragment pass even with the test enabled.
  EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
}

TEST_F(RenderState, ViewportTable) {
  // Allocated texture size and the share of it in use. The viewport of a target is size times
  // scale, starting at 0, 0 with no letterbox offset.
  struct Target {
    int width, height;
    float scaleS, scaleT;
  };
  struct Case {
    int windowW, windowH;
    float fraction;
    const Target* target;
    GLint expected[4];
  };
  // 1024 * 0.625 = 640 and 512 * 0.5625 = 288. The 1024 x 768 window of its case must play no part
  // in the result.
  const Target wide{1024, 512, 0.625f, 0.5625f};
  // An 800 x 600 window at fraction 0.75 shows 800 x 450. The scales recover exactly that area
  // from the larger 1024 x 512 texture.
  const Target fromWindow800{1024, 512, 800.0f / 1024.0f, 450.0f / 512.0f};
  // 64 * 0.99 is 63.36, which must truncate to 63.
  const Target truncated{64, 64, 0.99f, 0.5f};
  // Without a target the height is window height times fraction and the bottom bar is half of what
  // remains. For 1024 x 768 at 0.75 the height is 576 and the offset (768 - 576) / 2 = 96.
  const Case cases[] = {
      {1024, 768, 0.75f, nullptr, {0, 96, 1024, 576}},
      {1024, 768, 1.0f, nullptr, {0, 0, 1024, 768}},
      {640, 480, 0.75f, nullptr, {0, 60, 640, 360}},
      {640, 480, 0.9f, nullptr, {0, 24, 640, 432}},
      // 1.6 / (16/9) rounds to 0.90000004: 1 - that, times 240, is 23.99999 and truncates.
      {640, 480, 1.6f / (16.0f / 9.0f), nullptr, {0, 23, 640, 432}},
      {801, 601, 0.75f, nullptr, {0, 75, 801, 450}},  // 75.125 and 450.75 truncate
      {1024, 768, 0.75f, &wide, {0, 0, 640, 288}},
      {800, 600, 0.75f, &fromWindow800, {0, 0, 800, 450}},
      {64, 64, 1.0f, &truncated, {0, 0, 63, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowW << "x" << c.windowH << " fraction " << c.fraction
                                    << (c.target ? " with target" : ""));
    windowWidth = c.windowW;
    windowHeight = c.windowH;
    viewFraction = c.fraction;
    Texture target{};
    if (c.target) {
      target.width = c.target->width;
      target.height = c.target->height;
      target.scaleS = c.target->scaleS;
      target.scaleT = c.target->scaleT;
      activeTarget = &target;
    } else {
      activeTarget = nullptr;
    }
    // None of these four numbers is expected in its position by any case, so each component has to
    // be written by vornViewport.
    glViewport(1, 2, 3, 4);
    vornViewport();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], c.expected[i]) << "component " << i;
    // The local target goes out of scope at the end of this pass, so the pointer must be dropped
    // first.
    activeTarget = nullptr;
  }
}

TEST_F(RenderState, ResetClearsTheWholeBackBufferAndLeavesTheOldTargetsViewport) {
  windowWidth = 64;
  windowHeight = 64;
  viewFraction = 0.5f;
  Texture target{};
  target.width = 32;
  target.height = 32;
  target.scaleS = 0.5f;
  target.scaleT = 0.25f;
  // The white fill must reach the whole buffer. A scissor left on here would leave older pixels in
  // place and weaken the black check below.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // A scissor left on by some earlier drawing must not shrink the reset's clear.
  glEnable(GL_SCISSOR_TEST);
  // If the reset's clear obeyed this box, only 64 of the 4096 pixels would turn black and the
  // count below would be 4032.
  glScissor(0, 0, 8, 8);
  activeTarget = &target;
  vornResetState();
  EXPECT_EQ(activeTarget, nullptr);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The size is the target's, 32 * 0.5 = 16 by 32 * 0.25 = 8, although activeTarget is already
  // null. The reset therefore has to work out the viewport before it drops the target.
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 16);
  EXPECT_EQ(viewport[3], 8);
  std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, 64, 64);
  // Counts pixels by red, green and blue only. Alpha is left out because the clear may write any
  // value there.
  int nonBlack = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    nonBlack += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
  EXPECT_EQ(nonBlack, 0);
  GLfloat depth = 0.0f;
  // This point lies outside both the 8 x 8 scissor box and the 16 x 8 viewport. glClear is limited
  // by the scissor but not by the viewport.
  glReadPixels(40, 40, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);

  // The next projection set-up moves the viewport to the letterbox area.
  vornOrtho();
  glGetIntegerv(GL_VIEWPORT, viewport);
  // 64 rows at fraction 0.5 give a picture 32 rows high, with (64 - 32) / 2 = 16 black rows below
  // it.
  EXPECT_EQ(viewport[1], 16);
  EXPECT_EQ(viewport[3], 32);
}

TEST_F(RenderState, ResetDefaults) {
  // Scramble what the reset owns.
  glFrontFace(GL_CW);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glEnable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_GREATER);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_Q);
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_FLAT);
  glDisable(GL_NORMALIZE);
  glEnable(GL_AUTO_NORMAL);
  glDisable(GL_ALPHA_TEST);
  // While this is on, glMaterial calls for the properties that follow the colour have no effect.
  // The reset must switch it off before its material values can take hold.
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DITHER);
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_COLOR_LOGIC_OP);
  glEnable(GL_CLIP_PLANE3);
  // With GL_COLOR_MATERIAL on, the colour is also copied into the ambient and diffuse material of
  // both faces, so those start away from their defaults as well.
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  // glClear obeys the depth and colour masks. The reset has to open both before it clears, or the
  // old contents would stay in the buffers.
  glDepthMask(GL_FALSE);
  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
  GLfloat odd[4] = {0.3f, 0.3f, 0.3f, 0.3f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, odd);
  glMaterialf(GL_BACK, GL_SHININESS, 12.0f);
  glDisable(GL_MULTISAMPLE);
  // Multisampling is off and FSAA is off, so the first reset must not touch the switch. The second
  // reset, at the end of the test, runs with FSAA on and must enable it.
  fsaaEnabled = 0;
  vornResetState();

  EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CCW);
  EXPECT_TRUE(enabled(GL_CULL_FACE));
  EXPECT_EQ(getInt(GL_CULL_FACE_MODE), GL_BACK);
  EXPECT_FALSE(enabled(GL_LIGHTING));
  EXPECT_FALSE(enabled(GL_BLEND));
  EXPECT_FALSE(enabled(GL_FOG));
  EXPECT_TRUE(enabled(GL_DEPTH_TEST));
  // Differs from flags word 0, which leaves GL_LESS. Code that draws right after a reset, without
  // setting flags, also accepts fragments of equal depth.
  EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LEQUAL);
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    EXPECT_FALSE(enabled(gen));
  EXPECT_FALSE(enabled(GL_TEXTURE_1D));
  EXPECT_FALSE(enabled(GL_TEXTURE_2D));
  EXPECT_EQ(getInt(GL_SHADE_MODEL), GL_SMOOTH);
  EXPECT_TRUE(enabled(GL_NORMALIZE));
  EXPECT_FALSE(enabled(GL_AUTO_NORMAL));
  // Enabled but without effect, because the function is GL_ALWAYS.
  EXPECT_TRUE(enabled(GL_ALPHA_TEST));
  EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
  EXPECT_FALSE(enabled(GL_COLOR_MATERIAL));
  EXPECT_FALSE(enabled(GL_DITHER));
  EXPECT_FALSE(enabled(GL_LINE_SMOOTH));
  // Of the three smoothing switches, the polygon one is expected on while line and point smoothing
  // are off.
  EXPECT_TRUE(enabled(GL_POLYGON_SMOOTH));
  EXPECT_FALSE(enabled(GL_POINT_SMOOTH));
  EXPECT_FALSE(enabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(enabled(GL_STENCIL_TEST));
  EXPECT_FALSE(enabled(GL_LINE_STIPPLE));
  EXPECT_FALSE(enabled(GL_COLOR_LOGIC_OP));
  EXPECT_EQ(getInt(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
  // GL guarantees at least six clip planes, and their names are consecutive numbers.
  for (int plane = 0; plane < 6; ++plane) EXPECT_FALSE(enabled(GL_CLIP_PLANE0 + plane));
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  for (float component : colour) EXPECT_EQ(component, 1.0f);
  EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (GLboolean m : mask) EXPECT_EQ(m, GL_TRUE);
  // Diffuse, specular and emission match GL's own initial values. Ambient does not: GL starts at
  // 0.2 grey, while the reset must leave it black.
  struct Material {
    GLenum name;
    float expected[4];
  } materials[] = {{GL_AMBIENT, {0, 0, 0, 1}},
                   {GL_DIFFUSE, {0.8f, 0.8f, 0.8f, 1}},
                   {GL_SPECULAR, {0, 0, 0, 1}},
                   {GL_EMISSION, {0, 0, 0, 1}}};
  // glGetMaterialfv accepts a single face, so front and back are read in turn. This also covers
  // the shininess scrambled on the back face alone.
  for (GLenum face : {GL_FRONT, GL_BACK}) {
    for (const Material& m : materials) {
      GLfloat value[4];
      glGetMaterialfv(face, m.name, value);
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(value[i], m.expected[i]);
    }
    GLfloat shininess = -1.0f;
    glGetMaterialfv(face, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 0.0f);
  }
  EXPECT_FALSE(enabled(GL_MULTISAMPLE)) << "left alone without FSAA";
  fsaaEnabled = 1;
  vornResetState();
  EXPECT_TRUE(enabled(GL_MULTISAMPLE));
}

TEST_F(RenderState, OrthoAndPerspectiveMatrices) {
  windowWidth = 64;
  windowHeight = 64;
  viewFraction = 1.0f;
  displayAspect = 16.0f / 9.0f;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // The scale, and the projection mode selected after it, make the identity and GL_MODELVIEW
  // checks prove that vornOrtho set them itself.
  glScalef(3.0f, 3.0f, 3.0f);
  glMatrixMode(GL_PROJECTION);
  vornOrtho();
  EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
  GLfloat m[16];
  // glOrtho(-1, 1, -1, 1, 1, -1) is the identity: z passes through as depth (-1 nearest).
  for (GLenum which : {GL_PROJECTION_MATRIX, GL_TEXTURE_MATRIX, GL_MODELVIEW_MATRIX}) {
    glGetFloatv(which, m);
    // Matrices read back column by column, so the diagonal sits at 0, 5, 10 and 15, the multiples
    // of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << which << " " << i;
  }

  // Shift before the perspective (moves the picture), roll after it (turns the view).
  vornPerspective(90.0f, 0.25f, -0.5f, 0.1f, 1000.0f, 0.0f);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[0], 0.5625f, 1e-6);  // 1 / (16/9 * tan 45)
  EXPECT_NEAR(m[5], 1.0f, 1e-6);
  EXPECT_NEAR(m[8], -0.25f, 1e-6);  // x' = x + shiftX * w, and w = -z
  EXPECT_NEAR(m[9], 0.5f, 1e-6);
  // Makes w equal to -z, which is why the shifts above appear in the third column with their signs
  // turned: 0.25 as -0.25 and -0.5 as 0.5.
  EXPECT_EQ(m[11], -1.0f);
  vornPerspective(90.0f, 0.0f, 0.0f, 0.1f, 1000.0f, 90.0f);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  // A quarter turn applied before the projection swaps the axes. The scale 1 moves to m[1] and
  // 0.5625 moves to m[4] with a minus sign. Rolling after the projection would put 0.5625 in m[1]
  // instead.
  EXPECT_NEAR(m[0], 0.0f, 1e-6);
  EXPECT_NEAR(m[1], 1.0f, 1e-6);
  EXPECT_NEAR(m[4], -0.5625f, 1e-6);
  EXPECT_NEAR(m[5], 0.0f, 1e-6);
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(RenderState, DefaultCameraLooksFromMinusZAtTheOrigin) {
  windowWidth = 64;
  windowHeight = 64;
  viewFraction = 0.75f;
  // The picture's aspect is the display's divided by the fraction: (4/3) / 0.75 = 16/9. The
  // projection's m[0] is then 9/16 = 0.5625.
  displayAspect = 4.0f / 3.0f;
  Camera camera = vornCameraDefault(1.0f);
  // The argument is the distance, and the eye is placed at minus that distance on the z axis.
  EXPECT_EQ(camera.eye.z, -1.0f);
  EXPECT_EQ(camera.target.x, 0.0f);
  EXPECT_EQ(camera.up.y, 1.0f);
  EXPECT_EQ(camera.shift.x, 0.0f);
  EXPECT_EQ(camera.nearDistance, 0.1f);
  EXPECT_EQ(camera.farDistance, 1000.0f);
  EXPECT_EQ(camera.fov, 90.0f);
  EXPECT_EQ(camera.roll, 0.0f);
  vornCameraApply(&camera);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // Looking along +z from z = -1: x flips, the origin lies one unit in front.
  EXPECT_NEAR(m[0], -1.0f, 1e-6);
  // In eye space the view runs along -z, so m[14] = -1 puts the world origin one unit ahead of the
  // camera.
  EXPECT_NEAR(m[5], 1.0f, 1e-6);
  EXPECT_NEAR(m[10], -1.0f, 1e-6);
  EXPECT_NEAR(m[14], -1.0f, 1e-6);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[0], 0.5625f, 1e-6) << "aspect 16/9 from 4/3 letterboxed";
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // 64 * 0.75 = 48, so applying the camera sets the viewport too.
  EXPECT_EQ(viewport[3], 48);
}

TEST_F(RenderState, FullQuadCoversTheViewportWithCoordinatesOnBothUnits) {
  windowWidth = 64;
  windowHeight = 64;
  viewFraction = 0.5f;
  // 2 x 2 texture, one colour per quadrant, nearest sampling.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // Only the unit under test has a texture enabled, so the right colours on unit 1 can only come
  // from coordinates sent to that unit.
  for (int unit : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "unit " << unit);
    // Clears the picture of the previous pass. Otherwise unit 1 could pass on the pixels that unit
    // 0 drew.
    vornResetState();
    vornBegin2D(0);
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter needs mipmaps. With only level 0 supplied the texture would
    // count as incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    // Each unit has its own texture matrix, so the one belonging to the selected unit is set here.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    vornFullQuad();
    // Must come before unit 0 is selected again, or texturing would stay enabled on unit 1 for
    // later drawing.
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, 64, 64);
    // Row 0 is the bottom row and a pixel takes four bytes. The picture covers rows 16 to 47.
    auto at = [&](int x, int y) { return pixels.data() + (y * 64 + x) * 4; };
    // Letterbox rows stay black.
    EXPECT_EQ(at(10, 5)[0] + at(10, 5)[1] + at(10, 5)[2], 0);
    EXPECT_EQ(at(50, 60)[0] + at(50, 60)[1] + at(50, 60)[2], 0);
    // Quadrants: texel (0,0) lower-left ... (1,1) upper-right.
    const uint8_t* lowerLeft = at(2, 17);
    // The four probes lie one row inside the picture and two columns from the window's sides, so a
    // quad that stops short of the edges fails.
    const uint8_t* lowerRight = at(61, 17);
    const uint8_t* upperLeft = at(2, 46);
    const uint8_t* upperRight = at(61, 46);
    EXPECT_EQ(lowerLeft[0], 255);
    EXPECT_EQ(lowerLeft[1], 0);
    EXPECT_EQ(lowerRight[1], 255);
    EXPECT_EQ(lowerRight[0], 0);
    EXPECT_EQ(upperLeft[2], 255);
    EXPECT_EQ(upperLeft[0], 0);
    EXPECT_EQ(upperRight[0], 255);
    EXPECT_EQ(upperRight[1], 255);
  }
  glDeleteTextures(1, &texture);
}

TEST_F(RenderState, Begin2DTurnsOffCullingDepthAndGenerators) {
  windowWidth = 64;
  windowHeight = 64;
  viewFraction = 1.0f;
  glEnable(GL_LIGHTING);
  glEnable(GL_FOG);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_GEN_R);
  glEnable(GL_TEXTURE_GEN_Q);
  glEnable(GL_NORMALIZE);
  glEnable(GL_AUTO_NORMAL);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A projection other than the identity, so that m[0] == 1 below shows that vornBegin2D replaced
  // it.
  glScalef(2.0f, 2.0f, 2.0f);
  // 0x80 asks for front-face culling and 0x8000 for flat shading, and both must be overridden.
  // Neither bit turns the depth test off, so that has to come from vornBegin2D itself.
  vornBegin2D(0x80 | 0x8000);
  EXPECT_FALSE(enabled(GL_CULL_FACE));
  EXPECT_FALSE(enabled(GL_DEPTH_TEST));
  EXPECT_FALSE(enabled(GL_LIGHTING));
  EXPECT_FALSE(enabled(GL_FOG));
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    EXPECT_FALSE(enabled(gen));
  EXPECT_EQ(getInt(GL_SHADE_MODEL), GL_SMOOTH) << "smooth after the flags' flat bit";
  EXPECT_FALSE(enabled(GL_NORMALIZE));
  EXPECT_FALSE(enabled(GL_AUTO_NORMAL));
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(RenderState, PushAllPopAllRestoreTheirGroupsAndMatricesOnly) {
  windowWidth = 64;
  windowHeight = 64;
  viewFraction = 1.0f;
  vornResetState();
  vornOrtho();
  glBlendFunc(GL_ONE, GL_ZERO);
  glAlphaFunc(GL_ALWAYS, 0.0f);
  glLineWidth(1.0f);
  glScissor(0, 0, 64, 64);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Depths are compared with these starting values rather than with fixed numbers, so entries
  // already on the stacks do no harm.
  GLint attribDepth = getInt(GL_ATTRIB_STACK_DEPTH);
  GLint modelDepth = getInt(GL_MODELVIEW_STACK_DEPTH);
  GLint projDepth = getInt(GL_PROJECTION_STACK_DEPTH);
  GLint texDepth = getInt(GL_TEXTURE_STACK_DEPTH);

  vornPushAll();
  EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_EQ(getInt(GL_ATTRIB_STACK_DEPTH), attribDepth + 1);
  EXPECT_EQ(getInt(GL_MODELVIEW_STACK_DEPTH), modelDepth + 1);
  EXPECT_EQ(getInt(GL_PROJECTION_STACK_DEPTH), projDepth + 1);
  // This depth belongs to the active texture unit, which is unit 0 here.
  EXPECT_EQ(getInt(GL_TEXTURE_STACK_DEPTH), texDepth + 1);
  // Change something in every saved group, and something in groups that are not saved.
  // (The colour goes first: Mesa 22 loses its restore when it is set after fog changes.)
  glColor4f(0.5f, 0.5f, 0.5f, 0.5f);  // current
  glEnable(GL_FOG);                 // enable
  glFogf(GL_FOG_END, 5.0f);         // fog
  glViewport(1, 1, 2, 2);           // viewport
  glDepthFunc(GL_GREATER);          // depth buffer
  glShadeModel(GL_FLAT);            // lighting
  glStencilFunc(GL_NEVER, 3, 3);    // stencil
  glPointSize(4.0f);                // point
  glPolygonMode(GL_FRONT, GL_LINE); // polygon
  glHint(GL_FOG_HINT, GL_NICEST);   // hint
  glActiveTextureARB(GL_TEXTURE2_ARB);  // texture (active unit)
  glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);  // colour buffer: not saved
  glAlphaFunc(GL_LESS, 0.25f);              // colour buffer: not saved
  glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);  // colour buffer: not saved
  glLineWidth(3.0f);                        // line: not saved
  glScissor(1, 2, 3, 4);                    // scissor: not saved
  glMatrixMode(GL_PROJECTION);
  glTranslatef(1.0f, 0.0f, 0.0f);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0.0f, 2.0f, 0.0f);
  // The push saved unit 0's texture matrix, so that is the one to change. Unit 2 is then selected
  // again, which means vornPopAll must get back to unit 0 before it pops a texture matrix.
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glMatrixMode(GL_TEXTURE);
  glTranslatef(0.0f, 0.0f, 3.0f);
  glActiveTextureARB(GL_TEXTURE2_ARB);
  glMatrixMode(GL_PROJECTION);  // matrix mode (transform group): left anywhere
  vornPopAll();

  EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_EQ(getInt(GL_ATTRIB_STACK_DEPTH), attribDepth);
  EXPECT_EQ(getInt(GL_MODELVIEW_STACK_DEPTH), modelDepth);
  EXPECT_EQ(getInt(GL_PROJECTION_STACK_DEPTH), projDepth);
  EXPECT_EQ(getInt(GL_TEXTURE_STACK_DEPTH), texDepth);
  EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
  EXPECT_FALSE(enabled(GL_FOG));
  GLfloat value[4];
  glGetFloatv(GL_FOG_END, value);
  // 1 is GL's initial fog end. The test does not set it itself before the push.
  EXPECT_EQ(value[0], 1.0f);
  glGetFloatv(GL_CURRENT_COLOR, value);
  EXPECT_EQ(value[0], 1.0f);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_EQ(getInt(GL_SHADE_MODEL), GL_SMOOTH);
  EXPECT_EQ(getInt(GL_STENCIL_FUNC), GL_ALWAYS);
  glGetFloatv(GL_POINT_SIZE, value);
  EXPECT_EQ(value[0], 1.0f);
  // GL reports a front and a back mode, so getInt with its single value would be overrun.
  GLint polygonMode[2];
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
  EXPECT_EQ(getInt(GL_FOG_HINT), GL_DONT_CARE);
  GLfloat m[16];
  for (GLenum which : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX, GL_TEXTURE_MATRIX}) {
    glGetFloatv(which, m);
    // Entries 12 to 14 hold the translation. The test moved each matrix by a positive amount along
    // one axis, so a leftover cannot cancel out in the sum.
    EXPECT_EQ(m[12] + m[13] + m[14], 0.0f) << which;
  }
  // Not saved: these keep their new values.
  EXPECT_EQ(getInt(GL_BLEND_SRC), GL_DST_COLOR);
  EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_LESS);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0], GL_FALSE);
  glGetFloatv(GL_LINE_WIDTH, value);
  EXPECT_EQ(value[0], 3.0f);
  GLint scissor[4];
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  EXPECT_EQ(scissor[1], 2);
  // Red writes are still off at this point and TearDown leaves GL state alone, so the mask and the
  // line width are put back by hand.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glLineWidth(1.0f);
}

TEST_F(RenderState, LinearFogBlendsHalfwayAndResetTurnsItOff) {
  windowWidth = 64;
  windowHeight = 64;
  viewFraction = 1.0f;
  displayAspect = 16.0f / 9.0f;
  vornResetState();
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Set to something else first, so that the GL_DONT_CARE read below must come from vornLinearFog.
  glHint(GL_FOG_HINT, GL_NICEST);
  vornLinearFog(white, 0.0f, 400.0f);
  EXPECT_TRUE(enabled(GL_FOG));
  EXPECT_EQ(getInt(GL_FOG_MODE), GL_LINEAR);
  EXPECT_EQ(getInt(GL_FOG_HINT), GL_DONT_CARE);
  GLfloat value[4];
  glGetFloatv(GL_FOG_DENSITY, value);
  EXPECT_EQ(value[0], 1.0f);
  glGetFloatv(GL_FOG_START, value);
  EXPECT_EQ(value[0], 0.0f);
  glGetFloatv(GL_FOG_END, value);
  EXPECT_EQ(value[0], 400.0f);
  // A black quad facing the camera at eye distance 200 comes out half black, half fog white.
  vornPerspective(90.0f, 0.0f, 0.0f, 0.1f, 1000.0f, 0.0f);
  // No culling and no blending, so neither the quad's winding nor the old pixels affect the
  // result.
  vornSetDrawFlags(0x40);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_QUADS);
  // Linear fog keeps (400 - 200) / (400 - 0) = 0.5 of the quad's black and adds half of the white,
  // about 128. At distance 200 the 90 degree view reaches 200 up and about 356 sideways, so 500
  // covers it.
  glVertex3f(-500.0f, -500.0f, -200.0f);
  glVertex3f(500.0f, -500.0f, -200.0f);
  glVertex3f(500.0f, 500.0f, -200.0f);
  glVertex3f(-500.0f, 500.0f, -200.0f);
  glEnd();
  // The centre pixel is used because depth and straight-line distance from the eye agree there, so
  // either way of measuring fog distance gives the same value.
  std::vector<uint8_t> pixel = vornTestReadPixels(32, 32, 1, 1);
  EXPECT_NEAR(pixel[0], 128, 2);
  EXPECT_NEAR(pixel[1], 128, 2);
  vornResetState();
  EXPECT_FALSE(enabled(GL_FOG));
}
