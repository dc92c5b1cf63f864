// GL state after each bind routine, and what the combiners actually draw.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "platform/gl.h"
#include "shell/capabilities.h"
#include "shell/shell.h"
#include "support/glcontext.h"

namespace {

// Filter and wrap settings belong to the texture object, so this reads whichever texture is bound
// to GL_TEXTURE_2D on the active unit. Select the unit and do the bind first.
GLint texParam(GLenum name) {
  GLint v = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
  return v;
}

// Environment settings belong to the texture unit, not to the texture, so the answer depends on
// the last unit() call.
GLint envParam(GLenum name) {
  GLint v = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, name, &v);
  return v;
}

GLint integer(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// Object planes are stored exactly as given, without being transformed by a matrix, so callers can
// compare the four coefficients with ==.
std::vector<float> plane(GLenum coord) {
  std::vector<float> p(4);
  glGetTexGenfv(coord, GL_OBJECT_PLANE, p.data());
  return p;
}

// Checks the active unit's texture matrix against a pure scale. Exact equality is intended: the
// scales used here are exact in binary floating point. The expected matrix is diagonal, so GL's
// column-major order makes no difference.
void expectTextureMatrix(float s, float t, float r, const char* what) {
  GLfloat m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  const float expected[16] = {s, 0, 0, 0, 0, t, 0, 0, 0, 0, r, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << what << " element " << i;
}

// Enables, bindings, environment, coordinate generation and the texture matrix are all kept per
// unit, so this decides what the helpers above read. Tests must come back to unit 0 before they
// end, as TearDown checks.
void unit(int n) { glActiveTextureARB(GL_TEXTURE0_ARB + n); }

class TextureBinding : public testing::Test {
 protected:
  // Sets clampWrapMode before each test, because FlagWordsTable changes it and other tests expect
  // flag 0x2 to give GL_CLAMP_TO_EDGE.
  void SetUp() override {
    vornTestGLContext();
    playbackStarted = 1;
    clampWrapMode = GL_CLAMP_TO_EDGE;
  }
  // Holds each test to the same end state: modelview matrix mode, unit 0 active and no pending GL
  // error. A test that changes the mode or the unit has to put it back itself.
  void TearDown() override {
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
};

// Reference planes for object-linear generation. The coordinate is the dot product with the vertex
// position, so {0, 1, 0, 0} makes it equal to the object's y.
const std::vector<float> planeX = {1, 0, 0, 0}, planeY = {0, 1, 0, 0}, planeZ = {0, 0, 1, 0};

}  // namespace

TEST_F(TextureBinding, FlagWordsTable) {
  // The two textures differ in their own flag word: 0 leaves mipmap filtering possible, 0x20 rules
  // it out whatever the draw flags ask for.
  Texture* mip = vornSolidTexture(4, 4, 9, 9, 9, 9, vornVec3(1, 1, 1), 0);
  Texture* flat = vornSolidTexture(4, 4, 9, 9, 9, 9, vornVec3(1, 1, 1), 0x20);
  // Names where S and T come from; objYZ means S from y and T from z.
  enum Gen { none, sphere, eye, objYZ, objXZ, objXY };
  // Rows with several bits pin down which one wins. For coordinate generation the order is 0x4,
  // 0x10, 0x80000, 0x100000, 0x8, 0x8000000: 0x14 gives a sphere map, 0x180000 gives objXZ and
  // 0x100008 gives objXY. For filters, 0x1 beats 0x4000000. The last word sets all the bits that
  // no earlier row uses, and must behave like 0.
  struct Case {
    const Texture* texture;
    DrawFlags flags;
    GLint minFilter, magFilter, wrap;
    Gen gen;
  } cases[] = {
      {mip, 0x0, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, none},
      {mip, 0x4000000, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, none},
      {mip, 0x1, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, none},
      {mip, 0x4000001, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, none},
      {mip, 0x21, GL_NEAREST, GL_NEAREST, GL_REPEAT, none},
      {mip, 0x20, GL_LINEAR, GL_LINEAR, GL_REPEAT, none},
      {flat, 0x4000000, GL_LINEAR, GL_LINEAR, GL_REPEAT, none},  // own 0x20 wins
      {flat, 0x1, GL_NEAREST, GL_NEAREST, GL_REPEAT, none},
      {mip, 0x2, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, none},
      {mip, 0x4, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, sphere},
      {mip, 0x14, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, sphere},
      {mip, 0x10, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, objYZ},
      {mip, 0x80010, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, objYZ},
      {mip, 0x80000, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, objXZ},
      {mip, 0x180000, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, objXZ},
      {mip, 0x100000, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, objXY},
      {mip, 0x100008, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, objXY},
      {mip, 0x8, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, eye},
      {mip, 0x8000008, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, eye},
      {mip, 0x8000000, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, sphere},
      {mip, 0xf3e7ffc0, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, none},  // other bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    // Start from the opposite state, so that every value below was set by the bind.
    unit(0);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_TEXTURE_GEN_Q);
    // No expected plane contains a 7, so a plane that still reads 7 was not written by the bind.
    const GLfloat junk[4] = {7, 7, 7, 7};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, junk);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, junk);
    // Reflection mapping is not a mode the flags select, so finding it afterwards shows that the
    // bind left the mode alone.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glBindTexture(GL_TEXTURE_2D, c.texture->id);
    // The same texture objects serve many rows. Mirrored repeat is never an expected result, so a
    // wrap mode left over from an earlier row can't pass as this row's.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);

    vornBindTexture(c.texture, c.flags);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(c.texture->id));
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_FILTER), c.minFilter);
    EXPECT_EQ(texParam(GL_TEXTURE_MAG_FILTER), c.magFilter);
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_T), c.wrap);
    bool on = c.gen != none;
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_S), on);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_T), on);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
    GLint modeS = 0, modeT = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &modeS);
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &modeT);
    GLint expectedMode = c.gen == sphere ? GL_SPHERE_MAP
                         : c.gen == eye  ? GL_EYE_LINEAR
                         : on            ? GL_OBJECT_LINEAR
                                         : GL_REFLECTION_MAP;  // untouched when off
    EXPECT_EQ(modeS, expectedMode);
    EXPECT_EQ(modeT, expectedMode);
    const std::vector<float> j(junk, junk + 4);
    std::vector<float> s = plane(GL_S), t = plane(GL_T);
    // S and T use different axes, so swapped planes would fail here as well as missing ones.
    switch (c.gen) {
      case objYZ: EXPECT_EQ(s, planeY); EXPECT_EQ(t, planeZ); break;
      case objXZ: EXPECT_EQ(s, planeX); EXPECT_EQ(t, planeZ); break;
      case objXY: EXPECT_EQ(s, planeX); EXPECT_EQ(t, planeY); break;
      default: EXPECT_EQ(s, j); EXPECT_EQ(t, j); break;  // planes are set only for object linear
    }
  }
  // The same texture and flag gave GL_CLAMP_TO_EDGE in the table, so this shows that the bind
  // reads clampWrapMode each time instead of fixing the wrap mode once.
  clampWrapMode = GL_CLAMP;  // before the capabilities probe has run
  vornBindTexture(mip, 0x2);
  EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_CLAMP);
  EXPECT_EQ(texParam(GL_TEXTURE_WRAP_T), GL_CLAMP);
}

TEST_F(TextureBinding, BindTextureUnitsAndMatrix) {
  Texture* t = vornSolidTexture(8, 4, 1, 2, 3, 4, vornVec3(0.5f, 0.25f, 2.0f), 0);
  // Turns everything on in all four units, so that the disabled states found below come from the
  // bind. The loop ends with unit 3 selected, and the checks after the bind read unit 0 only if
  // the bind selects it.
  for (int n = 0; n < 4; ++n) {
    unit(n);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_1D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  // With the projection mode current, the scales reach the texture matrix only if the bind
  // switches the matrix mode itself.
  glMatrixMode(GL_PROJECTION);
  vornBindTexture(t, 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
  EXPECT_EQ(envParam(GL_TEXTURE_ENV_MODE), GL_MODULATE);
  glMatrixMode(GL_TEXTURE);
  expectTextureMatrix(0.5f, 0.25f, 2.0f, "unit 0");
  glMatrixMode(GL_MODELVIEW);
  for (int n = 1; n < 4; ++n) {
    unit(n);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << n;
  }
  unit(0);
}

namespace {
struct EnvCheck {
  GLenum name;
  GLint value;
};
// Reads the active unit, so the caller selects it first. Settings missing from the list are not
// checked. On failure the setting is printed in hex, as in the GL headers.
void expectEnv(const std::vector<EnvCheck>& checks, const char* what) {
  for (const EnvCheck& c : checks)
    EXPECT_EQ(envParam(c.name), c.value) << what << ", setting 0x" << std::hex << c.name;
}
}  // namespace

TEST_F(TextureBinding, CrossfadeUnits) {
  Texture* t = vornSolidTexture(8, 8, 1, 2, 3, 4, vornVec3(0.5f, 0.5f, 0.5f), 0x20);
  for (int n = 0; n < 4; ++n) {
    unit(n);
    glEnable(GL_TEXTURE_1D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // A scale of 3 is neither the identity nor the texture's 0.5. It therefore shows which units
    // get a new matrix (0 and 1) and which are left alone (2 and 3).
    glScalef(3, 3, 3);
  }
  vornBindCrossfade(t, 0x2);
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(testing::Message() << "unit " << n);
    unit(n);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(t->id));
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR);  // own 0x20
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(envParam(GL_TEXTURE_ENV_MODE), GL_COMBINE_ARB);
    glMatrixMode(GL_TEXTURE);
    // The texture's own scales are 0.5, yet the identity is expected: the crossfade does not apply
    // them, unlike vornBindTexture.
    expectTextureMatrix(1, 1, 1, "identity");
    glMatrixMode(GL_MODELVIEW);
  }
  unit(0);
  // Unit 0 hands its texel on untouched by the vertex colour, because the tint has to wait until
  // both texels are mixed.
  expectEnv({{GL_COMBINE_RGB_ARB, GL_REPLACE}, {GL_COMBINE_ALPHA_ARB, GL_REPLACE},
             {GL_SOURCE0_RGB_ARB, GL_TEXTURE}, {GL_OPERAND0_RGB_ARB, GL_SRC_COLOR},
             {GL_SOURCE0_ALPHA_ARB, GL_TEXTURE}, {GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA}},
            "unit 0");
  unit(1);
  // Interpolation computes source0 x source2 + source1 x (1 - source2). Source 0 is unit 0's texel
  // and source 2 the vertex alpha, so alpha 1 shows only the first coordinate set and alpha 0 only
  // the second.
  expectEnv({{GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB}, {GL_COMBINE_ALPHA_ARB, GL_INTERPOLATE_ARB},
             {GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB}, {GL_OPERAND0_RGB_ARB, GL_SRC_COLOR},
             {GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB}, {GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA},
             {GL_SOURCE1_RGB_ARB, GL_TEXTURE}, {GL_OPERAND1_RGB_ARB, GL_SRC_COLOR},
             {GL_SOURCE1_ALPHA_ARB, GL_TEXTURE}, {GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA},
             {GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB}, {GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA},
             {GL_SOURCE2_ALPHA_ARB, GL_PRIMARY_COLOR_ARB}, {GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA}},
            "unit 1");
  unit(2);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
  EXPECT_NE(integer(GL_TEXTURE_BINDING_2D), 0) << "a complete texture keeps the unit active";
  // Unit 2 multiplies the mixed colour by the vertex colour but passes alpha through, since the
  // vertex alpha has already been used as the mixing weight.
  expectEnv({{GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB}, {GL_COMBINE_RGB_ARB, GL_MODULATE},
             {GL_COMBINE_ALPHA_ARB, GL_REPLACE}, {GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB},
             {GL_OPERAND0_RGB_ARB, GL_SRC_COLOR}, {GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB},
             {GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA}, {GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB},
             {GL_OPERAND1_RGB_ARB, GL_SRC_COLOR}},
            "unit 2");
  glMatrixMode(GL_TEXTURE);
  expectTextureMatrix(3, 3, 3, "unit 2 unchanged");
  unit(3);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
  expectTextureMatrix(3, 3, 3, "unit 3 unchanged");
  glMatrixMode(GL_MODELVIEW);
  unit(0);
}

TEST_F(TextureBinding, BlendModesTable) {
  // A and B have different scales on each axis, so a matrix loaded on the wrong unit would show.
  // B's own 0x20 accounts for the plain GL_LINEAR minification expected on unit 1.
  Texture* a = vornSolidTexture(4, 4, 1, 1, 1, 1, vornVec3(0.5f, 2.0f, 1.0f), 0);
  Texture* b = vornSolidTexture(4, 4, 1, 1, 1, 1, vornVec3(4.0f, 0.25f, 3.0f), 0x20);
  // Unit 0 in the modes without 0x2000: texel times vertex colour, for both RGB and alpha.
  const GLint modulateA[][2] = {
      {GL_COMBINE_RGB_ARB, GL_MODULATE},         {GL_COMBINE_ALPHA_ARB, GL_MODULATE},
      {GL_SOURCE0_RGB_ARB, GL_TEXTURE},          {GL_OPERAND0_RGB_ARB, GL_SRC_COLOR},
      {GL_SOURCE0_ALPHA_ARB, GL_TEXTURE},        {GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA},
      {GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB}, {GL_OPERAND1_RGB_ARB, GL_SRC_COLOR},
      {GL_SOURCE1_ALPHA_ARB, GL_PRIMARY_COLOR_ARB}, {GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA}};
  // Expected combiner functions on unit 1. Where bits are combined the order is 0x400, 0x1000,
  // 0x400000, 0x2000, 0x4000: 0x1400 adds, 0x401000 modulates and 0x402000 is a signed add. A word
  // with none of these bits, such as 0x8000, replaces. The dot product yields only a colour, so
  // its alpha is carried over from unit 0.
  struct Case {
    DrawFlags mode;
    GLint rgb, alpha;
  } cases[] = {
      {0x0, GL_REPLACE, GL_REPLACE},
      {0x400, GL_ADD, GL_ADD},
      {0x1400, GL_ADD, GL_ADD},
      {0x1000, GL_MODULATE, GL_MODULATE},
      {0x401000 & ~0x400u, GL_MODULATE, GL_MODULATE},
      {0x400000, GL_ADD_SIGNED_ARB, GL_ADD_SIGNED_ARB},
      {0x402000, GL_ADD_SIGNED_ARB, GL_ADD_SIGNED_ARB},
      {0x2000, GL_INTERPOLATE_ARB, GL_INTERPOLATE_ARB},
      {0x6000, GL_INTERPOLATE_ARB, GL_INTERPOLATE_ARB},
      {0x4000, GL_DOT3_RGB_ARB, GL_REPLACE},
      {0x8000, GL_REPLACE, GL_REPLACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
    // Each texture gets its own flags, nearest filtering for A and clamping for B, so the checks
    // can tell whether the two flag words were mixed up.
    vornBindTextureBlend(a, 0x1, b, 0x2, c.mode);
    unit(0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(a->id));
    EXPECT_EQ(texParam(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(envParam(GL_TEXTURE_ENV_MODE), GL_COMBINE_ARB);
    // Unit 0 goes by the 0x2000 bit itself, not by the function chosen for unit 1. Mode 0x402000
    // thus has a signed add on unit 1 but still passes A's texel without the vertex colour.
    if (c.mode & 0x2000) {
      expectEnv({{GL_COMBINE_RGB_ARB, GL_REPLACE}, {GL_COMBINE_ALPHA_ARB, GL_REPLACE},
                 {GL_SOURCE0_RGB_ARB, GL_TEXTURE}, {GL_SOURCE0_ALPHA_ARB, GL_TEXTURE},
                 {GL_OPERAND0_RGB_ARB, GL_SRC_COLOR}, {GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA}},
                "unit 0");
    } else {
      for (const auto& s : modulateA) EXPECT_EQ(envParam(s[0]), s[1]) << std::hex << s[0];
    }
    glMatrixMode(GL_TEXTURE);
    expectTextureMatrix(0.5f, 2.0f, 1.0f, "unit 0 has A's scales");
    glMatrixMode(GL_MODELVIEW);

    unit(1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(b->id));
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    expectEnv({{GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB}, {GL_COMBINE_RGB_ARB, c.rgb},
               {GL_COMBINE_ALPHA_ARB, c.alpha}, {GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB},
               {GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB}, {GL_OPERAND0_RGB_ARB, GL_SRC_COLOR},
               {GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA}, {GL_SOURCE1_RGB_ARB, GL_TEXTURE},
               {GL_OPERAND1_RGB_ARB, GL_SRC_COLOR}, {GL_SOURCE1_ALPHA_ARB, GL_TEXTURE},
               {GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA}},
              "unit 1");
    // Of the functions in the table only interpolation reads a third source, so source 2 is not
    // checked for the others.
    if (c.rgb == GL_INTERPOLATE_ARB)
      expectEnv({{GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB}, {GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA},
                 {GL_SOURCE2_ALPHA_ARB, GL_PRIMARY_COLOR_ARB},
                 {GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA}},
                "unit 1 interpolation");
    glMatrixMode(GL_TEXTURE);
    expectTextureMatrix(4.0f, 0.25f, 3.0f, "unit 1 has B's scales");
    glMatrixMode(GL_MODELVIEW);
    unit(0);
  }
}

// ---- what the combiners draw --------------------------------------------------------------

namespace {

// Draws the whole viewport with two coordinate sets and one vertex colour; returns the centre.
std::vector<int> drawQuad(float r, float g, float b, float a) {
  glViewport(0, 0, 64, 64);
  // Blending, lighting, depth and culling could each change or drop the pixel; with them off, the
  // result depends on the combiners and the vertex colour.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  // With both matrices set to identity, the corners at -1 and 1 are clip coordinates and the quad
  // covers the viewport.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(r, g, b, a);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  glBegin(GL_QUADS);
  for (const auto& c : corners) {
    // Maps -1..1 to 0..1, so corner (1, -1) gets s = 1, t = 0. Both units receive the same
    // coordinates.
    float s = (c[0] + 1) * 0.5f, t = (c[1] + 1) * 0.5f;
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, s, t);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, s, t);
    glVertex2f(c[0], c[1]);
  }
  glEnd();
  std::vector<uint8_t> px = vornTestReadPixels(32, 32, 1, 1);
  return {px[0], px[1], px[2], px[3]};
}

void expectColour(const std::vector<int>& got, int r, int g, int b, int a, const char* what) {
  const int want[4] = {r, g, b, a};
  // The test surface may have no alpha channel; alpha is then read back as 255.
  int channels = integer(GL_ALPHA_BITS) > 0 ? 4 : 3;
  // The tolerance of 2 leaves room for rounding in the combiners and in the framebuffer.
  for (int c = 0; c < channels; ++c) EXPECT_NEAR(got[c], want[c], 2) << what << ", channel " << c;
}

}  // namespace

// The crossfade mixes the two coordinate sets by the vertex alpha and tints by the vertex
// colour; the tint needs unit 2 to be active, which on Mesa needs a texture there.
TEST_F(TextureBinding, CrossfadeDrawsTintedTexture) {
  Texture* t = vornSolidTexture(4, 4, 200, 100, 60, 255, vornVec3(1, 1, 1), 0);
  vornBindCrossfade(t, 0);
  // 200 x 0.5 = 100, 100 x 1 = 100 and 60 x 0.25 = 15. The vertex alpha of 0.6 has no visible
  // effect, since both coordinate sets fetch the same colour.
  expectColour(drawQuad(0.5f, 1.0f, 0.25f, 0.6f), 100, 100, 15, 255, "tinted");
  // A record without a texture on unit 2 (e.g. a fresh texture object bound there) would lose
  // the tint: prove the check can fail by breaking the unit on purpose.
  unit(2);
  GLuint empty;
  glGenTextures(1, &empty);
  // A texture name without an image is incomplete, and GL treats its unit as disabled. Unit 1's
  // untinted result then becomes the final colour.
  glBindTexture(GL_TEXTURE_2D, empty);
  unit(0);
  expectColour(drawQuad(0.5f, 1.0f, 0.25f, 0.6f), 200, 100, 60, 255, "unit 2 without a texture");
  glDeleteTextures(1, &empty);
  // Besides binding t, this switches off units 1 to 3, so the crossfade setup does not carry over
  // into later drawing.
  vornBindTexture(t, 0);
}

// Vertex alpha a mixes the first coordinate set's texel (weight a) with the second's.
TEST_F(TextureBinding, CrossfadeMixesTheTwoCoordinateSets) {
  const uint8_t texels[8] = {240, 0, 0, 255, 0, 0, 200, 255};  // red | blue
  Texture t{};
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  t.width = 2;
  t.height = 1;
  t.scaleS = t.scaleT = t.scaleR = 1.0f;
  // Just level 0 is uploaded, so a mipmap filter would make the texture incomplete; 0x20 keeps the
  // filter to that level.
  t.flags = 0x20;
  // Nearest filtering keeps red and blue from blending within one fetch, so any mixture in the
  // result comes from unit 1.
  vornBindCrossfade(&t, 0x1);
  glViewport(0, 0, 64, 64);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // White makes unit 2's tint a multiplication by 1, which leaves the mixture as it is.
  glColor4f(1, 1, 1, 0.25f);
  glBegin(GL_QUADS);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0.25f, 0.5f);  // the red texel
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.75f, 0.5f);  // the blue texel
    glVertex2f(c[0], c[1]);
  }
  glEnd();
  std::vector<uint8_t> px = vornTestReadPixels(32, 32, 1, 1);
  EXPECT_NEAR(px[0], 60, 2);   // 240 x 0.25
  EXPECT_NEAR(px[1], 0, 1);
  EXPECT_NEAR(px[2], 150, 2);  // 200 x 0.75
  vornBindTexture(&t, 0);
  glDeleteTextures(1, &t.id);
}

TEST_F(TextureBinding, BlendModesDraw) {
  Texture* a = vornSolidTexture(4, 4, 200, 100, 60, 255, vornVec3(1, 1, 1), 0);
  Texture* b = vornSolidTexture(4, 4, 100, 160, 128, 64, vornVec3(1, 1, 1), 0);
  // Turns a fraction into the expected byte, clamped as the combiner clamps its output. For
  // 0x1000, red is 200/255 x 100/255 = 0.308, which gives 78.
  auto f = [](double x) { return static_cast<int>(std::lround(std::min(1.0, std::max(0.0, x)) * 255)); };
  double A[4] = {200 / 255.0, 100 / 255.0, 60 / 255.0, 1.0};
  double B[4] = {100 / 255.0, 160 / 255.0, 128 / 255.0, 64 / 255.0};
  // The DOT3 combiner's formula: components are shifted by 0.5 and the sum is multiplied by 4.
  // With these colours it comes to about -0.18, which f clamps to 0 in all three channels.
  double dot = 4 * ((A[0] - 0.5) * (B[0] - 0.5) + (A[1] - 0.5) * (B[1] - 0.5) +
                    (A[2] - 0.5) * (B[2] - 0.5));
  // In mode 0x400, red is 200 + 100, limited to 255, and blue is 60 + 128 = 188. In mode 0x2000
  // with vertex alpha 0.25, red is 200 x 0.25 + 100 x 0.75 = 125.
  struct Case {
    DrawFlags mode;
    float vertexAlpha;
    int r, g, b, a;
  } cases[] = {
      {0x0, 1.0f, 200, 100, 60, 255},
      {0x400, 1.0f, 255, 255, 188, 255},
      {0x1000, 1.0f, f(A[0] * B[0]), f(A[1] * B[1]), f(A[2] * B[2]), 64},
      {0x400000, 1.0f, f(A[0] + B[0] - 0.5), f(A[1] + B[1] - 0.5), f(A[2] + B[2] - 0.5), 255},
      {0x2000, 0.25f, f(A[0] * 0.25 + B[0] * 0.75), f(A[1] * 0.25 + B[1] * 0.75),
       f(A[2] * 0.25 + B[2] * 0.75), f(0.25 + B[3] * 0.75)},
      {0x4000, 1.0f, f(dot), f(dot), f(dot), 255},
  };
  for (const Case& c : cases) {
    vornBindTextureBlend(a, 0, b, 0, c.mode);
    std::vector<int> got = drawQuad(1.0f, 1.0f, 1.0f, c.vertexAlpha);
    // The mode appears in decimal in failure messages: 0x400 reads as "mode 1024".
    std::string what = "mode " + std::to_string(c.mode);
    expectColour(got, c.r, c.g, c.b, c.a, what.c_str());
  }
  // Mode 0 passes A modulated by the vertex colour through unit 1 unchanged.
  vornBindTextureBlend(a, 0, b, 0, 0);
  // Halving red gives 200 x 0.5 = 100, and alpha 255 x 0.5 rounds to 128. B's colour and its alpha
  // of 64 must not appear.
  expectColour(drawQuad(0.5f, 1.0f, 1.0f, 0.5f), 100, 100, 60, 128, "mode 0 tinted");
  vornBindTexture(a, 0);
}
