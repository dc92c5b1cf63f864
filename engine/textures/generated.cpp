// Generated textures: the blur atlas, grey noise and solid colour.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "engine/textures/texture_internal.h"
#include "platform/gl.h"
#include "shell/errors.h"
#include "shell/scratch.h"
#include "shell/shell.h"

// Ten cells, one per blur level, each as (left, top), (right, top), (right, bottom),
// (left, bottom) in coordinates of the whole atlas. Cells 0-2 are full size, 3-5 half, 6-9 a
// quarter; together they tile the atlas.
const float blurAtlasQuads[80] = {
    0.0f,   0.0f,   0.5f,   0.0f,   0.5f,   0.5f,   0.0f,   0.5f,    // 0
    0.5f,   0.0f,   1.0f,   0.0f,   1.0f,   0.5f,   0.5f,   0.5f,    // 1
    0.0f,   0.5f,   0.5f,   0.5f,   0.5f,   1.0f,   0.0f,   1.0f,    // 2
    0.5f,   0.5f,   0.75f,  0.5f,   0.75f,  0.75f,  0.5f,   0.75f,   // 3
    0.75f,  0.5f,   1.0f,   0.5f,   1.0f,   0.75f,  0.75f,  0.75f,   // 4
    0.5f,   0.75f,  0.75f,  0.75f,  0.75f,  1.0f,   0.5f,   1.0f,    // 5
    0.75f,  0.75f,  0.875f, 0.75f,  0.875f, 0.875f, 0.75f,  0.875f,  // 6
    0.875f, 0.75f,  1.0f,   0.75f,  1.0f,   0.875f, 0.875f, 0.875f,  // 7
    0.75f,  0.875f, 0.875f, 0.875f, 0.875f, 1.0f,   0.75f,  1.0f,    // 8
    0.875f, 0.875f, 1.0f,   0.875f, 1.0f,   1.0f,   0.875f, 1.0f,    // 9
};

// Steps 3-5 of the creation protocol shared by the generated textures: name, bind, upload.
static void upload(Texture* t, uint8_t* rgba,
                   void (*levelBuilt)(int, int, int, const uint8_t*, void*) = nullptr,
                   void* context = nullptr) {
  vornGenTexture(&t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  if (t->flags & 0x20) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
    if (levelBuilt) levelBuilt(0, t->width, t->height, rgba, context);
  } else {
    vornBuildMipmaps(t->width, t->height, rgba, levelBuilt, context);
  }
}

// One mipmap level of a blur atlas into its footprint: for every cell, where a sample can
// find alpha above 0, joined with what the finer levels allow.
static void recordFootprint(int level, int w, int h, const uint8_t* rgba, void* context) {
  AtlasFootprint* footprint = static_cast<AtlasFootprint*>(context);
  if (level >= AtlasFootprint::maxLevels) return;
  footprint->levels = level + 1;
  for (int c = 0; c < AtlasFootprint::cells; ++c) {
    const float* corners = blurAtlasQuads + 8 * c;
    const float x0 = corners[0] * w, x1 = corners[4] * w, y0 = corners[1] * h, y1 = corners[5] * h;
    if (level == 0) footprint->cellTexels[c] = x1 - x0;
    float* reach = footprint->reach[c][level];
    if (x1 - x0 < 4.0f || y1 - y0 < 4.0f) {
      // A cell of a few texels: its filtering mixes in its neighbours everywhere.
      reach[0] = reach[1] = 0.0f;
      reach[2] = reach[3] = 1.0f;
    } else {
      // Non-zero texels of the cell and of the row of texels around it (which linear
      // filtering reads at the cell's edges).
      const int left = std::max(0, static_cast<int>(x0) - 1), right = std::min(w, static_cast<int>(x1) + 1);
      const int top = std::max(0, static_cast<int>(y0) - 1), bottom = std::min(h, static_cast<int>(y1) + 1);
      int first[2] = {w, h}, last[2] = {-1, -1};
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
          if (rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] != 0) {
            first[0] = std::min(first[0], x);
            last[0] = std::max(last[0], x);
            first[1] = std::min(first[1], y);
            last[1] = std::max(last[1], y);
          }
      if (last[0] < 0) {
        reach[0] = reach[1] = 1.0f;
        reach[2] = reach[3] = 0.0f;
      } else {
        // Linear filtering finds texel i's alpha at positions within one texel of its centre,
        // i + 0.5: between i - 0.5 and i + 1.5. Half a texel more keeps clear of the edges.
        auto fraction = [](float texel, float from, float to) {
          return std::min(1.0f, std::max(0.0f, (texel - from) / (to - from)));
        };
        reach[0] = fraction(first[0] - 1.0f, x0, x1);
        reach[1] = fraction(first[1] - 1.0f, y0, y1);
        reach[2] = fraction(last[0] + 2.0f, x0, x1);
        reach[3] = fraction(last[1] + 2.0f, y0, y1);
      }
    }
    if (level > 0) {
      const float* finer = footprint->reach[c][level - 1];
      if (finer[0] <= finer[2]) {
        if (reach[0] > reach[2]) {
          std::memcpy(reach, finer, sizeof(float) * 4);
        } else {
          reach[0] = std::min(reach[0], finer[0]);
          reach[1] = std::min(reach[1], finer[1]);
          reach[2] = std::max(reach[2], finer[2]);
          reach[3] = std::max(reach[3], finer[3]);
        }
      }
    }
  }
}

static bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

Texture* vornBlurAtlas(const char* colourPath, const char* alphaPath, float blurScale,
                       DrawFlags flags) {
  flags &= textureFlagMask;
  Texture* t = vornAllocTexture();
  float e = 0.1f * blurScale;

  int aw = 0, ah = 0, w0 = 0, h0 = 0;
  uint8_t* alpha = vornLoadJpeg(alphaPath, &aw, &ah);
  uint8_t* colour = vornLoadJpeg(colourPath, &w0, &h0);
  // Alpha texels are looked up with the colour picture's width: any other size would read
  // the wrong texels or past the end of the buffer.
  if (aw != w0 || ah != h0)
    vornFatalf("blur atlas: alpha picture %s is %dx%d but colour picture %s is %dx%d", alphaPath,
               aw, ah, colourPath, w0, h0);
  // Halving and the cell layout assume sides that halve evenly down to a quarter.
  if (!isPowerOfTwo(w0) || !isPowerOfTwo(h0))
    vornFatalf("blur atlas: picture %s is %dx%d, its sides must be powers of two", colourPath, w0,
               h0);
  int W = 2 * w0, H = 2 * h0;
  // The atlas's mipmaps are built in the scratch pool; find out now, not after minutes of
  // blurring, whether they fit.
  if (!(flags & 0x20)) {
    uint64_t need = vornMipmapScratchBytes(W, H);
    uint64_t free = scratchPoolSize - vornScratchInUse();
    if (need > free)
      vornFatalf("out of tempmalloc: the %dx%d blur atlas of %s needs %.1f MiB of scratch memory, "
                 "%.1f MiB are free",
                 W, H, colourPath, need / 1048576.0, free / 1048576.0);
  }

  size_t pictureBytes = static_cast<size_t>(w0) * h0 * 4;
  uint8_t* work = static_cast<uint8_t*>(std::calloc(pictureBytes, 1));
  uint8_t* blurred = static_cast<uint8_t*>(std::calloc(pictureBytes, 1));
  uint8_t* atlas = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(W) * H * 4, 1));
  for (size_t i = 0, n = static_cast<size_t>(w0) * h0; i < n; ++i) {
    work[i * 4 + 0] = colour[i * 3 + 0];
    work[i * 4 + 1] = colour[i * 3 + 1];
    work[i * 4 + 2] = colour[i * 3 + 2];
    work[i * 4 + 3] = alpha[i * 3 + 0];
  }

  int w = w0, h = h0;
  for (int i = 0; i < 10; ++i) {
    const uint8_t* copy = work;
    if (i >= 1) {
      // Relative to the current working width, so the radius in full-size texels is
      // w0 x fraction whatever halving has happened.
      float fraction = static_cast<float>(std::pow((i + 1) / 11.0, 1.5) * e);
      vornBokehBlur(work, blurred, fraction, w, h);
      copy = blurred;
    }
    int left = static_cast<int>(W * blurAtlasQuads[i * 8 + 0]);
    int top = static_cast<int>(H * blurAtlasQuads[i * 8 + 1]);
    for (int y = 0; y < h; ++y)
      std::memcpy(atlas + (static_cast<size_t>(top + y) * W + left) * 4,
                  copy + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
    if (i == 2 || i == 5) {  // larger blurs run on a halved picture: same look, smaller kernel
      w /= 2;
      h /= 2;
      vornHalveImage(work, w, h);
    }
  }

  t->width = W;
  t->height = H;
  t->scaleS = t->scaleT = t->scaleR = 0.5f;  // 0..1 through vornBindTexture shows cell 0
  t->flags = flags;
  // Kept with the texture for its life, as the texture itself.
  AtlasFootprint* footprint = static_cast<AtlasFootprint*>(std::calloc(1, sizeof(AtlasFootprint)));
  upload(t, atlas, recordFootprint, footprint);
  t->footprint = footprint;

  std::free(alpha);
  std::free(colour);
  std::free(work);
  std::free(blurred);
  std::free(atlas);
  vornLoadingStep();
  return t;
}

Texture* vornNoiseTexture(int w, int h, DrawFlags flags) {
  flags &= textureFlagMask;
  Texture* t = vornAllocTexture();
  size_t n = static_cast<size_t>(w) * h;
  uint8_t* rgba = static_cast<uint8_t*>(std::malloc(n * 4));
  // Two draws per texel from the shared generator, integer first: the texture depends on
  // every draw made before it, and later users depend on its 2 x w x h draws.
  for (size_t i = 0; i < n; ++i) {
    uint8_t g = static_cast<uint8_t>(vornRand() & 255);
    rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = g;
    rgba[i * 4 + 3] = static_cast<uint8_t>(static_cast<int>(vornRandf() * 20.0f));
  }
  t->width = w;
  t->height = h;
  t->scaleS = t->scaleT = t->scaleR = 1.0f;
  t->flags = flags;
  upload(t, rgba);
  vornLoadingStep();
  std::free(rgba);
  return t;
}

Texture* vornSolidTexture(int w, int h, int red, int green, int blue, int alpha, Vec3 scale,
                          DrawFlags flags) {
  flags &= textureFlagMask;
  Texture* t = vornAllocTexture();
  size_t n = static_cast<size_t>(w) * h;
  uint8_t* rgba = static_cast<uint8_t*>(std::malloc(n * 4));
  for (size_t i = 0; i < n; ++i) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(red);
    rgba[i * 4 + 1] = static_cast<uint8_t>(green);
    rgba[i * 4 + 2] = static_cast<uint8_t>(blue);
    rgba[i * 4 + 3] = static_cast<uint8_t>(alpha);
  }
  t->width = w;
  t->height = h;
  t->scaleS = scale.x;
  t->scaleT = scale.y;
  t->scaleR = scale.z;
  t->flags = flags;
  upload(t, rgba);
  vornLoadingStep();
  std::free(rgba);
  return t;
}
