// Full-view sprites and the film-grain overlay.
//
// A sprite is one quad over the current view; the texture matrix does the panning, zooming,
// mirroring and rotating, so no geometry is built per call. On a render target the coordinates
// are relative to the picture the target holds (see composedShareS), whatever its size. The
// viewport follows activeTarget, so the same call fills a render target's region or the
// letterboxed window.
#include <cmath>

#include "engine/particles/particles.h"
#include "platform/gl.h"
#include "shell/shell.h"

// 256 x 256 noise texels, filled by the production's precalc.
Texture* grainTexture = nullptr;

namespace {
constexpr DrawFlags flagAlphaBlend = 0x2000;
constexpr DrawFlags flagAdditive = 0x400;

// Sprite coordinates address a render target as if its picture filled 0.625 x 0.703125 of the
// texture: the share of a 640 x 360 picture in 1024 x 512 texels, for which the production's
// layer windows were composed (as are 1280 x 720 in 2048 x 1024 and 160 x 90 in 256 x 128).
// A picture that fills another share (1920 x 1080 fills 0.9375 x 0.52734375 of 2048 x 2048) is
// scaled to it first, so every picture size shows the same part of the target. At the composed
// share the scale is exactly 1 and the frame is unchanged to the bit.
constexpr float composedShareS = 0.625f, composedShareT = 0.703125f;

// A rotated picture would show its corners: the quad is stretched to 4/3 of the view's
// half-height above and below the centre and the view cuts it off.
constexpr float rotatedStretch = 1.3333334f;

// The texture matrix of a sprite, said once as a sequence of GL matrix operations. It runs on GL
// itself (GlMatrix) for the fixed-function drawing, and on the CPU (TextureMatrix) for the
// compositor's shaders, which take the matrix as numbers.
template <typename Matrix>
void spriteWindow(Matrix& matrix, const Texture* texture, float offsetU, float offsetV, float zoom,
                  float scaleU, float scaleV, float rotation) {
  if (texture->renderTarget)
    matrix.scale(texture->scaleS / composedShareS, texture->scaleT / composedShareT, 1.0f);
  matrix.translate(offsetU, offsetV, 0.0f);
  matrix.translate(0.5f, 0.5f, 0.0f);
  matrix.scale(scaleU / zoom, scaleV / zoom, 1.0f);
  matrix.rotateZ(rotation);
  matrix.translate(-0.5f, -0.5f, 0.0f);
}

struct GlMatrix {
  void translate(float x, float y, float z) { glTranslatef(x, y, z); }
  void scale(float x, float y, float z) { glScalef(x, y, z); }
  void rotateZ(float degrees) { glRotatef(degrees, 0.0f, 0.0f, 1.0f); }
};

void spriteQuad(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                float scaleV, float rotation, const float colour[4], DrawFlags flags) {
  vornPushAll();
  vornSetDrawFlags(flags);
  vornBindTexture(texture, flags);
  vornBegin2D(flags);
  // A NaN angle counts as rotated.
  if (rotation != 0.0f) glScalef(1.0f, rotatedStretch, 1.0f);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  GlMatrix matrix;
  spriteWindow(matrix, texture, offsetU, offsetV, zoom, scaleU, scaleV, rotation);
  glMatrixMode(GL_MODELVIEW);
  glColor4fv(colour);
  vornFullQuad();
  vornPopAll();
}

}  // namespace

// ---- texture matrices on the CPU ---------------------------------------------------------------
// The same arithmetic as Mesa's matrix functions (single precision, the same order of sums), so
// that a matrix built here equals the one GL builds from the same calls, to the bit.
void TextureMatrix::identity() {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void TextureMatrix::translate(float x, float y, float z) {
  m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
  m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
  m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
  m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
}

void TextureMatrix::scale(float x, float y, float z) {
  for (int row = 0; row < 4; ++row) {
    m[row] *= x;
    m[4 + row] *= y;
    m[8 + row] *= z;
  }
}

void TextureMatrix::rotateZ(float degrees) {
  const float radians = static_cast<float>(degrees * M_PI / 180.0);
  const float s = std::sin(radians), c = std::cos(radians);
  // This matrix times the rotation; the rotation's z row and column are the identity's.
  for (int row = 0; row < 4; ++row) {
    const float a0 = m[row], a1 = m[4 + row], a2 = m[8 + row], a3 = m[12 + row];
    m[row] = a0 * c + a1 * s + a2 * 0.0f + a3 * 0.0f;
    m[4 + row] = a0 * -s + a1 * c + a2 * 0.0f + a3 * 0.0f;
  }
}

void vornSpriteTextureMatrix(const SpriteLayer& layer, TextureMatrix* matrix) {
  matrix->identity();
  spriteWindow(*matrix, layer.texture, layer.offsetU, layer.offsetV, layer.zoom, layer.scaleU,
               layer.scaleV, layer.rotation);
}

float vornSpriteStretch(const SpriteLayer& layer) {
  return layer.rotation != 0.0f ? rotatedStretch : 1.0f;
}

// ---- layers --------------------------------------------------------------------------------------
SpriteLayer vornTintedLayer(const Texture* texture, float offsetU, float offsetV, float zoom,
                            float scaleU, float scaleV, float rotation, float red, float green,
                            float blue, float alpha, DrawFlags flags) {
  return SpriteLayer{texture, offsetU, offsetV, zoom, scaleU, scaleV, rotation,
                     {red * alpha, green * alpha, blue * alpha, alpha}, flags};
}

SpriteLayer vornSpriteLayer(const Texture* texture, float offsetU, float offsetV, float zoom,
                            float scaleU, float scaleV, float rotation, float alpha,
                            DrawFlags flags) {
  // Alpha-blended sprites fade by alpha; all other blends fade by darkening the colour.
  const float grey = (flags & flagAlphaBlend) ? 1.0f : alpha;
  return SpriteLayer{texture, offsetU, offsetV, zoom, scaleU, scaleV, rotation,
                     {grey, grey, grey, alpha}, flags};
}

void vornDrawSpriteLayer(const SpriteLayer& layer) {
  spriteQuad(layer.texture, layer.offsetU, layer.offsetV, layer.zoom, layer.scaleU, layer.scaleV,
             layer.rotation, layer.colour, layer.flags);
}

bool vornLayerChangesPicture(const SpriteLayer& layer) {
  // Only an additive layer is known to be a no-op, when its colour is too dark to add anything.
  return !(layer.flags & flagAdditive) ||
         vornAdditiveColourShows(layer.colour[0], layer.colour[1], layer.colour[2]);
}

void vornSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                float scaleV, float rotation, float alpha, DrawFlags flags) {
  vornDrawSpriteLayer(
      vornSpriteLayer(texture, offsetU, offsetV, zoom, scaleU, scaleV, rotation, alpha, flags));
}

void tintedSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                  float scaleV, float rotation, float red, float green, float blue, float alpha,
                  DrawFlags flags) {
  vornDrawSpriteLayer(vornTintedLayer(texture, offsetU, offsetV, zoom, scaleU, scaleV, rotation,
                                      red, green, blue, alpha, flags));
}

// ---- the grain -------------------------------------------------------------------------------------
GrainPlacement vornGrainPlacement() {
  GrainPlacement grain;
  grain.du = vornRandf();
  grain.dv = vornRandf();
  // One grain texel per picture pixel across; down, the window's height x 16/9 texels: the
  // picture's width again where the picture spans the window's height (16:9 and wider shapes),
  // more on letterboxed ones, as the frames have always had it.
  const double w = grainTexture->width;
  grain.scaleU = static_cast<float>(vornPicture().width / w);
  grain.scaleV = static_cast<float>(windowHeight * 1.7777777777777777 / w);
  return grain;
}

void vornDrawGrain(const GrainPlacement& grain) {
  // No vornPushAll: this is the last drawing of the frame and the next reset cleans up.
  vornOrtho();
  vornBindTexture(grainTexture, 0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(grain.scaleU, grain.scaleV, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  vornSetDrawFlags(8512);  // 0x2140: alpha blend with the alpha test, no depth test, no culling
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  const float du = grain.du, dv = grain.dv;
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

void grainOverlay() { vornDrawGrain(vornGrainPlacement()); }
