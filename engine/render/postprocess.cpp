// Render targets and the glow.
//
// There are no off-screen frame buffers: a target is a texture whose lower-left region mirrors
// the letterboxed picture. The engine draws into that region of the back buffer and copies it
// into the texture. The glow copies the picture into level 0 of a chain, draws every further
// level from the one before through a ring of offset samples at half the size, and finally
// stacks all levels additively over the view.
#include <cmath>

#include "engine/render/framebuffers.h"
#include "engine/render/renderstate.h"
#include "platform/gl.h"

namespace {
constexpr DrawFlags flagClamp = 0x2;

// One polygon over the whole view with the given texture-coordinate rectangle.
void viewPolygon(float u0, float v0, float u1, float v1) {
  glBegin(GL_POLYGON);
  glTexCoord2f(u0, v0);
  glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(u1, v0);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(u1, v1);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(u0, v1);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
}
}  // namespace

void vornCopyToTexture(Texture* target) {
  if (vornDrawsIntoTarget(target)) return;  // drawn there already
  vornBindTexture(target, 0);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0,
                      static_cast<GLsizei>(target->width * target->scaleS),
                      static_cast<GLsizei>(target->height * target->scaleT));
}

void vornCopyRegionToTexture(Texture* target, const int region[4]) {
  if (region[2] <= 0 || region[3] <= 0 || vornDrawsIntoTarget(target)) return;
  vornBindTexture(target, 0);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, region[0], region[1], region[0], region[1], region[2],
                      region[3]);
}

void vornBlurTapOffset(int j, int taps, float radius, const Texture* destination, float* du,
                       float* dv) {
  // A ring of offsets starting at +v and turning towards +u, one texel of dst per radius.
  const float angle = static_cast<float>(2.0 * M_PI * j / taps);
  *du = std::sin(angle) * radius / static_cast<float>(destination->width);
  *dv = std::cos(angle) * radius / static_cast<float>(destination->height);
}

void vornBlurStep(TargetChain* chain, int i, int square, float radius, int taps,
                  const float colour[4]) {
  Texture* src = &chain->levels[i];
  Texture* dst = &chain->levels[i + 1];
  // The square reads the level while it draws it: that level is drawn in the back buffer
  // and copied, even where the others are drawn into their textures directly.
  const bool squared = square && i == 0;
  if (squared) vornSuspendDirectTargets(true);
  vornOrtho();
  // Level i's picture is already in its texture; the back buffer can go. The first tap covers
  // the whole of dst's region unblended, and only that region is copied: a clear (of the
  // whole back buffer, the rasterizer's every tile, once a level) would change nothing that
  // is read, so only a step without taps clears.
  if (taps < 1) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  vornBindTexture(src, flagClamp);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDepthMask(GL_FALSE);

  const float w = 1.0f / static_cast<float>(taps);
  // The tint applies once, on the first step; deeper levels inherit it from level 1.
  if (i == 0) {
    glColor4f(colour[0] * w, colour[1] * w, colour[2] * w, colour[3] * w);
  } else {
    glColor4f(w, w, w, w);
  }
  for (int j = 0; j < taps; ++j) {
    float du, dv;
    vornBlurTapOffset(j, taps, radius, dst, &du, &dv);
    if (j == 0) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    viewPolygon(du, dv, 1.0f + du, 1.0f + dv);
  }
  vornCopyToTexture(dst);

  if (square && i == 0) {
    // Level 1 times itself: mid-tones darken far more than highlights, so only bright parts
    // go on to glow.
    vornBindTexture(dst, 0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    viewPolygon(0.0f, 0.0f, 1.0f, 1.0f);
    vornCopyToTexture(dst);
  }
  if (squared) vornSuspendDirectTargets(false);
}

namespace {
// Level i of the chain over the view: level 0 opaque, the others added with weight gain.
void drawLevel(TargetChain* chain, int i, float gain, DrawFlags flags) {
  vornBindTexture(&chain->levels[i], flagClamp);
  if (i == 0) {
    vornSetDrawFlags(flags | 0x140);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  } else {
    vornSetDrawFlags(flags | 0x540);  // additive, never culled, no depth test
    glColor4f(gain, gain, gain, gain);
  }
  viewPolygon(0.0f, 0.0f, 1.0f, 1.0f);
}
}  // namespace

void vornDrawChain(TargetChain* chain, float gain, DrawFlags flags) {
  vornPushAll();
  vornResetState();
  vornOrtho();
  for (int i = 0; i < chain->count; ++i) drawLevel(chain, i, gain, flags);
  vornPopAll();
}

void vornDrawChainLevels(TargetChain* chain, int first, float gain, DrawFlags flags) {
  vornPushAll();
  vornOrtho();
  for (int i = first; i < chain->count; ++i) drawLevel(chain, i, gain, flags);
  vornPopAll();
}
