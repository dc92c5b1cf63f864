// Textures made from image files.
#include <cstdlib>
#include <cstring>

#include "engine/render/vecmath.h"
#include "engine/textures/jpegdecode.h"
#include "engine/textures/texture.h"
#include "engine/textures/texture_internal.h"
#include "platform/gl.h"
#include "shell/shell.h"

uint8_t* vornLoadJpeg(const char* path, int* width, int* height) {
  return VORN_JPEG_DECODER(path, width, height);
}

Texture* vornTextureFromFile(const char* path, Vec3 scale, DrawFlags flags) {
  flags &= textureFlagMask;
  Texture* t = vornAllocTexture();
  int w = 0, h = 0;
  uint8_t* picture = vornLoadJpeg(path, &w, &h);
  // vornPow2Ceil gives 0 for a side of 1 (its contract); a one-texel side is already a power of
  // two, and a canvas of 0 texels would have the picture written past its end.
  int W = w == 1 ? 1 : vornPow2Ceil(w), H = h == 1 ? 1 : vornPow2Ceil(h);
  // The picture sits in the top-left corner of a power-of-two canvas of opaque white; the
  // scale factors make coordinates 0..1 cover the picture alone.
  uint8_t* canvas = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(W) * H * 4));
  std::memset(canvas, 255, static_cast<size_t>(W) * H * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = picture + static_cast<size_t>(y) * w * 3;
    uint8_t* out = canvas + static_cast<size_t>(y) * W * 4;
    for (int x = 0; x < w; ++x) {
      out[x * 4 + 0] = in[x * 3 + 0];
      out[x * 4 + 1] = in[x * 3 + 1];
      out[x * 4 + 2] = in[x * 3 + 2];
      out[x * 4 + 3] = 255;
    }
  }
  vornGenTexture(&t->id);
  t->flags = flags;
  t->width = W;
  t->height = H;
  t->scaleS = static_cast<float>(w) / W * scale.x;
  t->scaleT = static_cast<float>(h) / H * scale.y;
  t->scaleR = scale.z;
  glBindTexture(GL_TEXTURE_2D, t->id);
  if (flags & 0x20)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, canvas);
  else
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, W, H, GL_RGBA, GL_UNSIGNED_BYTE, canvas);
  std::free(picture);
  std::free(canvas);
  vornLoadingStep();
  return t;
}
