// Render-target textures: empty textures the post-processing passes fill by copying from the
// frame buffer, one window-sized target or a pyramid of halving levels.
#include <cstdlib>

#include "engine/textures/texture.h"
#include "engine/textures/texture_internal.h"
#include "platform/gl.h"
#include "shell/shell.h"

Texture* vornCreateRenderTarget() {
  GLenum format = vornTargetFormat();
  Texture* t = vornAllocTexture();
  int W = renderTexWidth, H = renderTexHeight;
  uint8_t* zero = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(W) * H * 4, 1));
  glGenTextures(1, &t->id);
  t->width = W;
  t->height = H;
  t->flags = 0x22;  // clamp, no mipmaps
  t->scaleS = static_cast<float>(windowWidth) / W;
  t->scaleT = (windowHeight * viewFraction) / H;
  t->scaleR = 1.0f;
  glBindTexture(GL_TEXTURE_2D, t->id);
  glTexImage2D(GL_TEXTURE_2D, 0, format, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
  vornLoadingStep();
  std::free(zero);
  return t;
}

TargetChain* vornCreateTargetChain() {
  TargetChain* chain = static_cast<TargetChain*>(std::calloc(1, sizeof(TargetChain)));
  // Sixteen records hold every chain a power-of-two size up to 65536 can give.
  chain->levels = static_cast<Texture*>(std::calloc(16, sizeof(Texture)));
  int w = renderTexWidth, h = renderTexHeight;
  uint8_t* zero = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * h * 4, 1));
  GLenum format = vornTargetFormat();
  // Every level shows the same share of its own texture, taken from the level-0 size.
  float scaleS = static_cast<float>(windowWidth) / renderTexWidth;
  float scaleT = (windowHeight * viewFraction) / renderTexHeight;
  int k = 0;
  while (w + h > 5 && k < 16) {
    Texture* t = &chain->levels[k];
    glGenTextures(1, &t->id);
    t->width = w;
    t->height = h;
    t->flags = 0x20;
    t->scaleS = scaleS;
    t->scaleT = scaleT;
    t->scaleR = 1.0f;
    glBindTexture(GL_TEXTURE_2D, t->id);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
    ++k;
    w /= 2;
    h /= 2;
  }
  chain->count = k;
  std::free(zero);
  return chain;
}
