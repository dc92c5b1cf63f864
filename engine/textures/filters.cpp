// Image filters on packed RGBA byte images: the pentagon lens blur and 2 x 2 halving.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "engine/textures/texture_internal.h"

float* vornBokehKernel(float fraction, int w, int* size) {
  float R = static_cast<float>(w * fraction);
  int r = static_cast<int>(w * fraction);
  int n = 2 * r + 4;
  float* kernel = static_cast<float*>(std::malloc(sizeof(float) * n * n));
  static const double angles[5] = {2.5, 3.76, 5.02, 6.28, 7.54};
  float sum = 0.0f;
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      // The centre sits off the texel grid so that no texel lies exactly on it.
      float u = static_cast<float>(b - r - 2 + 0.23);
      float v = static_cast<float>(a - r - 2 + 0.17);
      // Distance from the centre measured in a nearly regular pentagon (directions 1.26 apart).
      float M = 0.0f;
      for (int k = 0; k < 5; ++k) {
        float d = static_cast<float>(u * std::sin(angles[k]) + v * std::cos(angles[k]));
        if (k == 0 || d > M) M = d;
      }
      float M1 = static_cast<float>(M * 1.1);
      // Inside the pentagon, fading over the last half texel; the rim up to 4x the centre.
      float weight = vornClampUnit(2.0f * (R - M1)) * (R + 3.0f * M1);
      kernel[a * n + b] = weight;
      sum += weight;
    }
  }
  if (sum > 0.0f) {
    float g = 1.0f / sum;
    for (int i = 0; i < n * n; ++i) kernel[i] *= g;
  } else {
    // An aperture narrower than the centre's offset from the grid holds no texel: normalising
    // would give NaN everywhere and a black picture. A blur that small is no blur at all.
    kernel[(r + 2) * n + (r + 2)] = 1.0f;
  }
  *size = n;
  return kernel;
}

// Highlights bloom into bright pentagons: the kernel is applied in linear light with near-white
// values boosted above 1. It is applied mirrored horizontally (kernel column b meets source
// column x + r + 2 - b) and texels outside the picture count as zero, without renormalising.
void vornBokehBlur(const uint8_t* src, uint8_t* dst, float fraction, int w, int h) {
  int n = 0;
  float* kernel = vornBokehKernel(fraction, w, &n);
  int r = (n - 4) / 2;
  float* acc = static_cast<float*>(std::malloc(sizeof(float) * (w + 2 * r + 4)));
  float* line = static_cast<float*>(std::malloc(sizeof(float) * (w + 2 * r + 4)));

  for (int y = 0; y < h; ++y) {
    for (int c = 0; c < 4; ++c) {
      bool colour = c < 3;
      std::memset(acc, 0, sizeof(float) * (w + 2 * r + 4));
      for (int a = 0; a < n; ++a) {
        int sy = y + a - r - 2;
        if (sy < 0 || sy >= h) continue;  // outside rows count as zero: no renormalisation
        vornRowToLinear(line, src + static_cast<size_t>(sy) * w * 4 + c, 4, w, colour, colour);
        vornAccumulateRow(acc, line, w, kernel + a * n, n);
      }
      vornRowFromLinear(dst + static_cast<size_t>(y) * w * 4 + c, 4, acc + r + 2, w, colour);
    }
  }
  std::free(kernel);
  std::free(acc);
  std::free(line);
}

void vornHalveImage(uint8_t* buffer, int w2, int h2) {
  size_t oldRow = static_cast<size_t>(w2) * 8;
  // Every read lies at or after the texel being written, so rows, then columns, then
  // channels can run in place.
  for (int y = 0; y < h2; ++y) {
    for (int x = 0; x < w2; ++x) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t* p = buffer + 2 * y * oldRow + static_cast<size_t>(2 * x) * 4 + c;
        float sum = static_cast<float>(p[0] + p[4] + p[oldRow] + p[oldRow + 4]);
        buffer[(static_cast<size_t>(y) * w2 + x) * 4 + c] = static_cast<uint8_t>(sum * 0.25f);
      }
    }
  }
  size_t kept = static_cast<size_t>(w2) * h2 * 4;
  std::memset(buffer + kept, 0, kept * 3);
}
