// Texture records and creation: the frame-buffer format for render targets, the gamma-correct
// mipmap builder and the float row helpers it shares with the image filters.
//
// Numeric contract: every float below is single precision and every stored intermediate is
// rounded to float; constants written with many digits are applied in double and the result is
// rounded once. The mipmap edge texels depend on this bit for bit (see the tests).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/textures/texture.h"
#include "engine/textures/texture_internal.h"
#include "platform/gl.h"
#include "shell/errors.h"
#include "shell/scratch.h"

namespace {
long texturesMade = 0;
}

void vornGenTexture(unsigned* name) {
  glGenTextures(1, name);
  ++texturesMade;
}

long vornTexturesMade() { return texturesMade; }

Texture* vornAllocTexture() {
  return static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
}

unsigned vornTargetFormat() {
  GLint red = 0, green = 0, blue = 0, alpha = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  glGetIntegerv(GL_ALPHA_BITS, &alpha);
  return red + green + blue + alpha > 31 ? GL_RGBA8 : GL_RGB8;
}

// ---- row helpers -----------------------------------------------------------------------

float vornSinc(float x) {
  float a = std::fabs(x);
  if (a < 0.0001f) return 1.0f;
  return static_cast<float>(std::sin(static_cast<double>(a)) / a);
}

void vornNormalizeWeights(float* weights, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += weights[i];
  float f = 1.0f / sum;
  for (int i = 0; i < n; ++i) weights[i] *= f;
}

void vornRowToLinear(float* out, const uint8_t* source, int stride, int n, bool gamma,
                     bool boost) {
  for (int i = 0; i < n; ++i) {
    float v = static_cast<float>(source[static_cast<size_t>(i) * stride] * 0.00392156862745098);
    // Near-white values are pushed past 1 so that highlights outshine their surroundings
    // when blurred (1.0 becomes 1.45).
    if (boost && v > 0.85f) {
      double d = v - 0.85;
      v = static_cast<float>(v + d * d * 20.0);
    }
    out[i] = gamma ? v * v : v;
  }
}

void vornRowFromLinear(uint8_t* destination, int stride, const float* values, int n, bool gamma) {
  for (int i = 0; i < n; ++i) {
    float s = gamma ? std::sqrt(values[i]) : values[i];
    double scaled = s * 255.9;
    int byte;
    // Filter ringing gives negative values (and sqrt of those NaN): both mean black. Clamping
    // before the conversion keeps boosted highlights from overflowing the integer.
    if (!(scaled > 0.0))
      byte = 0;
    else if (scaled >= 255.0)
      byte = 255;
    else
      byte = static_cast<int>(scaled);
    destination[static_cast<size_t>(i) * stride] = static_cast<uint8_t>(byte);
  }
}

void vornAccumulateRow(float* acc, const float* source, int n, const float* weights, int k) {
  for (int i = 0; i < n; ++i) {
    float v = source[i];
    for (int j = 0; j < k; ++j) acc[i + j] += weights[j] * v;
  }
}

void vornAddScaledRow(float* acc, const float* source, int n, float weight) {
  for (int i = 0; i < n; ++i) acc[i] += weight * source[i];
}

// ---- mipmaps -----------------------------------------------------------------------------

void vornMipmapKernel(float* weights) {
  const double pi = 3.14159265358979323846;
  for (int m = 0; m < 16; ++m) {
    float x = static_cast<float>(m) - 7.5f;
    float sinc = vornSinc(x * 1.4279921f);
    double window = std::cos(pi * x / 16.0);
    weights[m] = static_cast<float>(sinc * (window * window));
  }
  vornNormalizeWeights(weights, 16);
}

static uint64_t aligned16(uint64_t bytes) { return (bytes + 15u) & ~uint64_t(15); }

uint64_t vornMipmapScratchBytes(int width, int height) {
  uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  return aligned16(w * h * 4) + aligned16((w + 16) * (h + 16) * 4) + aligned16((w + 16) * 4);
}

void vornBuildMipmaps(int w, int h, uint8_t* buffer,
                      void (*levelBuilt)(int, int, int, const uint8_t*, void*), void* context) {
  void* mark = tempmalloc(0);
  float weights[16];
  vornMipmapKernel(weights);
  // Checked as a whole first, in 64 bits, so that no block size can wrap around in 32.
  if (vornMipmapScratchBytes(w, h) > scratchPoolSize) vornFatal("out of tempmalloc");
  size_t sw = static_cast<size_t>(w), sh = static_cast<size_t>(h);
  float* image = static_cast<float*>(tempmalloc(static_cast<uint32_t>(sw * sh * 4)));
  float* acc = static_cast<float*>(tempmalloc(static_cast<uint32_t>((sw + 16) * (sh + 16) * 4)));
  // One accumulator row for the horizontal pass; the blocks above may still hold its input.
  float* row = static_cast<float*>(tempmalloc(static_cast<uint32_t>((sw + 16) * 4)));

  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
  if (levelBuilt) levelBuilt(0, w, h, buffer, context);
  for (int level = 1;; ++level) {
    int w2 = w > 1 ? w / 2 : w;
    int h2 = h > 1 ? h / 2 : h;
    for (int c = 0; c < 4; ++c) {
      bool gamma = c < 3;
      for (int y = 0; y < h; ++y)
        vornRowToLinear(image + static_cast<size_t>(y) * w,
                        buffer + static_cast<size_t>(y) * w * 4 + c, 4, w, gamma, false);

      // Vertical pass: accumulator row y + m collects weight[m] x input row y; output row j is
      // accumulator row 8 + 2j, centred between input rows 2j and 2j + 1. Missing rows beyond
      // the edges simply contribute nothing.
      const float* rows = image;
      size_t rowOffset = 0, rowStep = static_cast<size_t>(w);
      if (h > 1) {
        std::memset(acc, 0, static_cast<size_t>(h + 16) * w * sizeof(float));
        for (int m = 0; m < 16; ++m)
          for (int y = 0; y < h; ++y)
            vornAddScaledRow(acc + static_cast<size_t>(y + m) * w,
                             image + static_cast<size_t>(y) * w, w, weights[m]);
        rows = acc;
        rowOffset = static_cast<size_t>(8) * w;
        rowStep = static_cast<size_t>(2) * w;
      }

      for (int j = 0; j < h2; ++j) {
        const float* in = rows + rowOffset + j * rowStep;
        uint8_t* out = buffer + static_cast<size_t>(j) * w2 * 4 + c;
        if (w > 1) {
          std::memset(row, 0, (sw + 16) * sizeof(float));
          vornAccumulateRow(row, in, w, weights, 16);
          for (int i = 0; i < w2; ++i) row[i] = row[8 + 2 * i];  // reads stay ahead of writes
          vornRowFromLinear(out, 4, row, w2, gamma);
        } else {
          vornRowFromLinear(out, 4, in, w2, gamma);
        }
      }
    }
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w2, h2, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    if (levelBuilt) levelBuilt(level, w2, h2, buffer, context);
    w = w2;
    h = h2;
    if (w <= 1 && h <= 1) break;
  }
  tmpfree(mark);
}
