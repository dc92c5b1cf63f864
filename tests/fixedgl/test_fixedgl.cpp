// The fixed-function layer held to desktop GL: every scene of the table drawn through Mesa's
// desktop OpenGL and through the layer on Mesa's OpenGL ES 2, compared pixel by pixel; the
// shader cache; and the fatal errors for calls outside the surface.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "contexts.h"
#include "fixedgl/fixedgl.h"
#include "scenes.h"
#include "shell/errors.h"
#include "support/glcontext.h"

namespace {

constexpr int size = fixedglSceneSize;

struct Comparison {
  double psnr;       // over R, G and B, in dB (infinite when identical)
  int maxDifference; // largest difference of any channel, alpha included
  int changedPixels; // pixels of the desktop picture that differ from the clear colour
};

void setUp() {
  const std::string failure = openSceneContexts(size, size);
  ASSERT_TRUE(failure.empty()) << failure;
}

// Both pictures, top row first, and the comparison; the pictures go to test-output/fixedgl_*.png
// (desktop | layer | difference x 8) for looking at.
Comparison renderBoth(int index, const std::string& name) {
  std::vector<unsigned char> desktop(size * size * 4), layer(size * size * 4);
  useDesktopContext();
  desktopscenes::drawScene(index);
  desktopscenes::readScene(desktop.data());
  useLayerContext();
  layerscenes::drawScene(index);
  layerscenes::readScene(layer.data());
  EXPECT_EQ(fixedglGetError(), 0u) << name << ": the layer left a GLES error";

  Comparison result{};
  double squared = 0.0;
  std::vector<unsigned char> sheet(static_cast<size_t>(size) * 3 * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const size_t source = (static_cast<size_t>(size - 1 - y) * size + x) * 4;
      bool changed = false;
      const unsigned char clear[3] = {26, 31, 38};  // 0.1, 0.12, 0.15
      for (int c = 0; c < 4; ++c) {
        const int difference = std::abs(desktop[source + c] - layer[source + c]);
        result.maxDifference = std::max(result.maxDifference, difference);
        if (c < 3) {
          squared += static_cast<double>(difference) * difference;
          changed = changed || std::abs(desktop[source + c] - clear[c]) > 2;
        }
        const size_t row = static_cast<size_t>(y) * size * 3;
        sheet[(row + x) * 4 + c] = desktop[source + c];
        sheet[(row + size + x) * 4 + c] = layer[source + c];
        sheet[(row + 2 * size + x) * 4 + c] =
            c == 3 ? 255 : static_cast<unsigned char>(std::min(255, difference * 8));
      }
      if (changed) ++result.changedPixels;
    }
  const double mean = squared / (static_cast<double>(size) * size * 3);
  result.psnr = mean == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mean);
  // Opaque for viewing: alpha is compared above, not shown.
  std::vector<unsigned char> opaque(sheet);
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  vornTestWritePng(vornTestOutputPath("fixedgl_" + name + ".png"), opaque.data(), size * 3, size);
  return result;
}

// Bounds per scene: the PSNR it must reach and the largest channel difference it may show.
// Rasterisation and filtering are Mesa's on both sides; what differs is where colour is rounded
// (a step of 1 at ties) and, in scenes with perspective or generated coordinates, the order of
// the arithmetic, which may move an edge or a texel boundary by a pixel.
struct Bound {
  const char* name;
  double minPsnr;
  int maxDifference;
};
const Bound bounds[] = {
    {"modulate_replace_add", 50.0, 3},
    {"combine_interpolate_tint", 50.0, 3},
    {"combine_add_signed_clamp", 50.0, 3},
    {"combine_dot3_operands", 50.0, 3},
    {"texgen_object_linear", 45.0, 16},
    {"texgen_eye_linear", 45.0, 16},
    {"texgen_sphere_map", 45.0, 16},
    {"fog_linear", 50.0, 3},
    {"alpha_test", 50.0, 3},
    {"flat_shading", 50.0, 3},
    {"display_lists", 50.0, 3},
    {"push_pop_attrib", 50.0, 3},
    {"push_pop_groups", 50.0, 3},
    {"quads_polygons_elements", 50.0, 3},
    {"copy_to_texture", 50.0, 3},
    {"draw_into_texture", 50.0, 3},
    {"mipmaps", 50.0, 3},
    {"camera_lookat_perspective", 45.0, 16},
    {"blend_depth_cull_stencil", 50.0, 3},
    {"texture_formats_wrap", 50.0, 3},
    {"callers_program_units_scissor", 50.0, 3},
};

// gtest names a case by its scene, not by the bytes of its bound.
void PrintTo(const Bound& bound, std::ostream* out) { *out << bound.name; }

class SceneTable : public testing::TestWithParam<Bound> {};

TEST_P(SceneTable, LayerMatchesDesktopGL) {
  setUp();
  const Bound& bound = GetParam();
  int index = -1;
  for (int i = 0; i < desktopscenes::sceneCount(); ++i)
    if (std::strcmp(desktopscenes::sceneName(i), bound.name) == 0) index = i;
  ASSERT_GE(index, 0) << "no scene " << bound.name;
  const Comparison c = renderBoth(index, bound.name);
  std::printf("%-28s PSNR %6.2f dB (bound %.0f), max difference %3d (bound %d)\n", bound.name,
              c.psnr, bound.minPsnr, c.maxDifference, bound.maxDifference);
  // A scene that draws (almost) nothing would compare equal whatever the layer does.
  EXPECT_GT(c.changedPixels, size * size / 8) << bound.name << " draws too little to test";
  EXPECT_GE(c.psnr, bound.minPsnr) << bound.name;
  EXPECT_LE(c.maxDifference, bound.maxDifference) << bound.name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTable, testing::ValuesIn(bounds),
                         [](const testing::TestParamInfo<Bound>& info) {
                           return std::string(info.param.name);
                         });

TEST(SceneTable, EverySceneHasABound) {
  setUp();
  ASSERT_EQ(desktopscenes::sceneCount(), layerscenes::sceneCount());
  for (int i = 0; i < desktopscenes::sceneCount(); ++i) {
    bool found = false;
    for (const Bound& bound : bounds) found = found || std::strcmp(bound.name, desktopscenes::sceneName(i)) == 0;
    EXPECT_TRUE(found) << desktopscenes::sceneName(i) << " has no bound";
  }
}

// ---- the shader cache ---------------------------------------------------------------------------
void drawQuad() {
  fixedglBegin(GL_QUADS);
  fixedglVertex2f(-1, -1);
  fixedglVertex2f(1, -1);
  fixedglVertex2f(1, 1);
  fixedglVertex2f(-1, 1);
  fixedglEnd();
}

TEST(ShaderCache, OnlyStateThatChangesTheKeyCompiles) {
  setUp();
  useLayerContext();
  // A texture on unit 0 with a combiner that reads one argument, and fog.
  GLuint texture = 0;
  const unsigned char texel[4] = {200, 100, 50, 255};
  fixedglGenTextures(1, &texture);
  fixedglActiveTexture(GL_TEXTURE0_ARB);
  fixedglBindTexture(GL_TEXTURE_2D, texture);
  fixedglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  fixedglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  fixedglEnable(GL_TEXTURE_2D);
  fixedglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  fixedglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
  fixedglEnable(GL_FOG);
  fixedglFogi(GL_FOG_MODE, GL_LINEAR);
  drawQuad();
  const uint64_t before = fixedglCounters().shaderPrograms;

  // Numbers only: uniforms, no new program.
  const float fogColour[4] = {0.5f, 0.2f, 0.1f, 1.0f};
  fixedglFogfv(GL_FOG_COLOR, fogColour);
  fixedglFogf(GL_FOG_START, 3.0f);
  fixedglColor4f(0.3f, 0.4f, 0.5f, 0.6f);
  fixedglMatrixMode(GL_TEXTURE);
  fixedglRotatef(30.0f, 0, 0, 1);
  fixedglMatrixMode(GL_MODELVIEW);
  fixedglTranslatef(0.1f, 0.0f, 0.0f);
  // An argument REPLACE does not read, and the blend function (GLES state, not shader state).
  fixedglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
  fixedglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_ONE_MINUS_SRC_ALPHA);
  fixedglBlendFunc(GL_ONE, GL_ONE);
  drawQuad();
  EXPECT_EQ(fixedglCounters().shaderPrograms, before);

  // What the fragment computes: one new program each, and none when going back.
  fixedglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
  drawQuad();
  EXPECT_EQ(fixedglCounters().shaderPrograms, before + 1);
  fixedglDisable(GL_FOG);
  drawQuad();
  EXPECT_EQ(fixedglCounters().shaderPrograms, before + 2);
  fixedglEnable(GL_FOG);
  fixedglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
  drawQuad();
  EXPECT_EQ(fixedglCounters().shaderPrograms, before + 2);
  fixedglDisable(GL_FOG);
  fixedglDisable(GL_TEXTURE_2D);
  fixedglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  fixedglMatrixMode(GL_TEXTURE);
  fixedglLoadIdentity();
  fixedglMatrixMode(GL_MODELVIEW);
  fixedglLoadIdentity();
  fixedglDeleteTextures(1, &texture);
}

// ---- calls outside the surface ------------------------------------------------------------------
jmp_buf fatalReturn;
std::string fatalText;
void catchFatal(const char* text) {
  fatalText = text;
  std::longjmp(fatalReturn, 1);
}

struct Outside {
  const char* what;
  void (*call)();
  const char* expectedCall;
  const char* expectedValue;
};
const Outside outsideCases[] = {
    {"lighting", [] { fixedglEnable(GL_LIGHTING); }, "glEnable", "GL_LIGHTING"},
    {"line primitives", [] { fixedglBegin(0x0001); }, "glBegin", "0x0001"},
    {"subtract combiner", [] { fixedglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, 0x84E7); },
     "GL_COMBINE_RGB_ARB", "0x84E7"},
    {"exponential fog", [] { fixedglFogi(GL_FOG_MODE, 0x0800); }, "glFogi", "0x0800"},
    {"a 1D texture", [] { fixedglBindTexture(GL_TEXTURE_1D, 1); }, "glBindTexture", "GL_TEXTURE_1D"},
    {"texgen R", [] { fixedglEnable(GL_TEXTURE_GEN_R); }, "glEnable", "GL_TEXTURE_GEN_R"},
    {"a unit past the bindable ones", [] { fixedglActiveTexture(GL_TEXTURE0_ARB + 16); },
     "glActiveTextureARB", "0x84D0"},
    {"coordinates for a fifth unit", [] { fixedglClientActiveTexture(GL_TEXTURE0_ARB + 4); },
     "glClientActiveTextureARB", "0x84C4"},
    {"uniforms with no program of the caller's", [] { fixedglUniform1i(0, 1); }, "glUniform1i",
     "without a program"},
    {"a second attribute for the caller's program", [] { fixedglBindAttribLocation(1, 1, "a"); },
     "glBindAttribLocation", "index 1 "},
    {"a float texture", [] {
       fixedglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
     }, "glTexImage2D", "GL_FLOAT"},
    {"q coordinates", [] { fixedglTexCoordPointer(4, GL_FLOAT, 0, nullptr); },
     "glTexCoordPointer", "size 4 "},
    // Units past the fixed-function four hold a texture for a program, nothing else.
    {"a texture matrix on a fifth unit", [] {
       fixedglActiveTexture(GL_TEXTURE0_ARB + 4);
       fixedglMatrixMode(GL_TEXTURE);
       fixedglLoadIdentity();
     }, "texture matrix", "past the four fixed-function units"},
    {"a frame buffer's depth attachment", [] {
       fixedglFramebufferTexture2D(GL_FRAMEBUFFER, 0x8D00, GL_TEXTURE_2D, 1, 0);
     }, "glFramebufferTexture2D", "0x8D00"},
    {"a frame buffer on a mipmap level", [] {
       fixedglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 1, 2);
     }, "glFramebufferTexture2D", "level"},
    {"a state call inside a list", [] {
       fixedglNewList(fixedglGenLists(1), GL_COMPILE);
       fixedglEnable(GL_BLEND);
     }, "glEnable", "inside a display list"},
};

TEST(Surface, CallsOutsideItAreFatalAndNamed) {
  setUp();
  useLayerContext();
  vornSetMessageBoxes(false);
  for (const Outside& c : outsideCases) {
    fatalText.clear();
    vornSetFatalHook(catchFatal);
    if (setjmp(fatalReturn) == 0) {
      c.call();
      ADD_FAILURE() << c.what << ": no fatal error";
    }
    vornSetFatalHook(nullptr);
    EXPECT_NE(fatalText.find(c.expectedCall), std::string::npos) << c.what << ": " << fatalText;
    EXPECT_NE(fatalText.find(c.expectedValue), std::string::npos) << c.what << ": " << fatalText;
  }
  // Leave the layer usable for the next test: the list opened by the last case stays open.
  fixedglShutdown();
  ASSERT_TRUE(fixedglInit()) << fixedglError();
}

}  // namespace
