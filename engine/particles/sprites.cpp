// Full-view sprites and the film-grain overlay.
//
// A sprite is one quad over the current view; the texture matrix does the panning, zooming,
// mirroring and rotating, so no geometry is built per call. On a render target the coordinates
// are relative to the picture the target holds (see composedShareS), whatever its size. The
// viewport follows activeTarget, so the same call fills a render target's region or the
// letterboxed window.
#include "engine/particles/particles.h"
#include "platform/gl.h"
#include "shell/shell.h"

// 256 x 256 noise texels, filled by the production's precalc.
Texture* grainTexture = nullptr;

namespace {
constexpr DrawFlags flagAlphaBlend = 0x2000;

// Sprite coordinates address a render target as if its picture filled 0.625 x 0.703125 of the
// texture: the share of a 640 x 360 picture in 1024 x 512 texels, for which the production's
// layer windows were composed (as are 1280 x 720 in 2048 x 1024 and 160 x 90 in 256 x 128).
// A picture that fills another share (1920 x 1080 fills 0.9375 x 0.52734375 of 2048 x 2048) is
// scaled to it first, so every picture size shows the same part of the target. At the composed
// share the scale is exactly 1 and the frame is unchanged to the bit.
constexpr float composedShareS = 0.625f, composedShareT = 0.703125f;

void spriteQuad(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                float scaleV, float rotation, const float colour[4], DrawFlags flags) {
  vornPushAll();
  vornSetDrawFlags(flags);
  vornBindTexture(texture, flags);
  vornBegin2D(flags);
  // A rotated picture would show its corners: stretch the quad to 4/3 of the view's half-height
  // above and below the centre and let the view cut it off. A NaN angle counts as rotated.
  if (rotation != 0.0f) glScalef(1.0f, 1.3333334f, 1.0f);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  if (texture->renderTarget)
    glScalef(texture->scaleS / composedShareS, texture->scaleT / composedShareT, 1.0f);
  glTranslatef(offsetU, offsetV, 0.0f);
  glTranslatef(0.5f, 0.5f, 0.0f);
  glScalef(scaleU / zoom, scaleV / zoom, 1.0f);
  glRotatef(rotation, 0.0f, 0.0f, 1.0f);
  glTranslatef(-0.5f, -0.5f, 0.0f);
  glMatrixMode(GL_MODELVIEW);
  glColor4fv(colour);
  vornFullQuad();
  vornPopAll();
}
}  // namespace

void vornSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                float scaleV, float rotation, float alpha, DrawFlags flags) {
  // Alpha-blended sprites fade by alpha; all other blends fade by darkening the colour.
  const float colour[4] = {(flags & flagAlphaBlend) ? 1.0f : alpha,
                           (flags & flagAlphaBlend) ? 1.0f : alpha,
                           (flags & flagAlphaBlend) ? 1.0f : alpha, alpha};
  spriteQuad(texture, offsetU, offsetV, zoom, scaleU, scaleV, rotation, colour, flags);
}

void tintedSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                  float scaleV, float rotation, float red, float green, float blue, float alpha,
                  DrawFlags flags) {
  const float colour[4] = {red * alpha, green * alpha, blue * alpha, alpha};
  spriteQuad(texture, offsetU, offsetV, zoom, scaleU, scaleV, rotation, colour, flags);
}

void grainOverlay() {
  const float du = vornRandf();
  const float dv = vornRandf();
  // No vornPushAll: this is the last drawing of the frame and the next reset cleans up.
  vornOrtho();
  vornBindTexture(grainTexture, 0);
  // One grain texel per picture pixel across; down, the window's height x 16/9 texels: the
  // picture's width again where the picture spans the window's height (16:9 and wider shapes),
  // more on letterboxed ones, as the frames have always had it.
  const double w = grainTexture->width;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(static_cast<float>(vornPicture().width / w),
           static_cast<float>(windowHeight * 1.7777777777777777 / w), 1.0f);
  glMatrixMode(GL_MODELVIEW);
  vornSetDrawFlags(8512);  // 0x2140: alpha blend with the alpha test, no depth test, no culling
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GL_POLYGON);
  glTexCoord2f(du, 1.0f + dv);
  glVertex3f(-1.0f, -1.0f, 0.001f);
  glTexCoord2f(1.0f + du, 1.0f + dv);
  glVertex3f(1.0f, -1.0f, 0.001f);
  glTexCoord2f(1.0f + du, dv);
  glVertex3f(1.0f, 1.0f, 0.001f);
  glTexCoord2f(du, dv);
  glVertex3f(-1.0f, 1.0f, 0.001f);
  glEnd();
}
