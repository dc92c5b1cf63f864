// Render-target textures: empty textures the post-processing passes fill by copying from the
// frame buffer, one picture-sized target or a pyramid of halving levels. A target's picture
// sits in its texture's lower-left corner, as in the back buffer from which it is copied.
#include <cstdlib>

#include "engine/render/loadingbar.h"
#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "engine/textures/texture_internal.h"
#include "platform/gl.h"
#include "shell/errors.h"
#include "shell/shell.h"

int vornRenderTextureSide(int pixels) {
  if (pixels == 1) return 1;  // vornPow2Ceil starts at 2
  return vornPow2Ceil(pixels);
}

void vornSetRenderTextureSize() {
  const PictureRect picture = vornPicture();
  const int pictureWidth = picture.width, pictureHeight = picture.height;
  if (pictureWidth < 1 || pictureHeight < 1)
    vornFatalf("The picture of %dx%d pixels is empty: the display is too small", pictureWidth,
               pictureHeight);
  renderTexWidth = vornRenderTextureSide(pictureWidth);
  renderTexHeight = vornRenderTextureSide(pictureHeight);
  // Past the driver's limits a texture or a viewport is refused or silently cut, and the
  // picture would come out black or wrong: say so before anything is drawn.
  GLint maxTexture = 0, maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  if (renderTexWidth == 0 || renderTexHeight == 0 || renderTexWidth > maxTexture ||
      renderTexHeight > maxTexture)
    vornFatalf(
        "The picture of %dx%d pixels is larger than this graphics driver's textures allow "
        "(GL_MAX_TEXTURE_SIZE %d: at most %d pixels a side): choose a smaller display size",
        pictureWidth, pictureHeight, maxTexture, maxTexture);
  if (windowWidth > maxViewport[0] || windowHeight > maxViewport[1])
    vornFatalf(
        "The display of %dx%d pixels is larger than this graphics driver can draw into, at most "
        "%dx%d (GL_MAX_VIEWPORT_DIMS): choose a smaller display size",
        windowWidth, windowHeight, maxViewport[0], maxViewport[1]);
}

void vornSetUpTarget(Texture* target, int width, int height, float scaleS, float scaleT,
                     DrawFlags flags) {
  if (!target->id) vornGenTexture(&target->id);
  target->width = width;
  target->height = height;
  target->flags = flags;
  target->scaleS = scaleS;
  target->scaleT = scaleT;
  target->scaleR = 1.0f;
  target->renderTarget = true;
  target->passTarget = false;
  uint8_t* zero = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height * 4, 1));
  glBindTexture(GL_TEXTURE_2D, target->id);
  glTexImage2D(GL_TEXTURE_2D, 0, vornTargetFormat(), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               zero);
  std::free(zero);
}

void vornFitRenderTarget(Texture* target) {
  const PictureRect picture = vornPicture();
  vornSetUpTarget(target, renderTexWidth, renderTexHeight,
                  static_cast<float>(picture.width) / renderTexWidth,
                  static_cast<float>(picture.height) / renderTexHeight, 0x22);  // clamp, no mipmaps
}

Texture* vornCreateRenderTarget() {
  Texture* t = vornAllocTexture();
  vornFitRenderTarget(t);
  vornLoadingStep();
  return t;
}

void vornFitTargetChain(TargetChain* chain) {
  int w = renderTexWidth, h = renderTexHeight;
  // Every level shows the same share of its own texture, taken from the level-0 size.
  const PictureRect picture = vornPicture();
  float scaleS = static_cast<float>(picture.width) / renderTexWidth;
  float scaleT = static_cast<float>(picture.height) / renderTexHeight;
  // A level ends the chain when its picture would be less than one pixel either way: such a
  // level (a texture 0 texels high on very wide pictures, say) would hold nothing.
  // Level 0 holds the picture whatever its size. A level the chain no longer uses keeps its
  // texture, for a size that needs it again.
  int k = 0;
  while (k < 16 && (k == 0 || (w + h > 5 && static_cast<int>(w * scaleS) >= 1 &&
                               static_cast<int>(h * scaleT) >= 1))) {
    vornSetUpTarget(&chain->levels[k], w, h, scaleS, scaleT, 0x20);
    chain->levels[k].passTarget = true;
    ++k;
    w /= 2;
    h /= 2;
  }
  chain->count = k;
}

TargetChain* vornCreateTargetChain() {
  TargetChain* chain = static_cast<TargetChain*>(std::calloc(1, sizeof(TargetChain)));
  // Sixteen records hold every chain a power-of-two size up to 65536 can give.
  chain->levels = static_cast<Texture*>(std::calloc(16, sizeof(Texture)));
  vornFitTargetChain(chain);
  return chain;
}
