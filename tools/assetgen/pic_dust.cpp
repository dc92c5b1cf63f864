// Sprites of the blur atlases: the dust particle (colour + alpha) and the flare (colour + alpha).
#include <cmath>

#include "pictures.h"

namespace {
constexpr int spriteSize = 256;
constexpr float twoPi = 6.28318530718f;

// Distance of a pixel centre from the picture's centre, in picture widths.
float radiusAt(float x, float y) {
  float dx = x - spriteSize * 0.5f, dy = y - spriteSize * 0.5f;
  return std::sqrt(dx * dx + dy * dy) / spriteSize;
}
}  // namespace

float dustAlphaProfile(float r) {
  // A small solid core: the atlas blur spreads it, and a broad dot would wash the cloud out.
  float core = 1.0f - smoothstep(0.100f, 0.128f, r);
  // A faint halo, highest next to the core, reaching 0 with zero slope at dustHaloEnd.
  float h = 1.0f - smoothstep(0.105f, dustHaloEnd, r);
  float halo = 38.0f * h * h;
  return core * 255.0f + (1.0f - core) * halo;
}

Image makeDustAlpha() {
  // Sampled once at every pixel centre (no supersampling): the profile is smooth, and the zero
  // region must stay exactly zero.
  Image img(spriteSize, spriteSize);
  for (int y = 0; y < spriteSize; ++y)
    for (int x = 0; x < spriteSize; ++x) {
      float a = dustAlphaProfile(radiusAt(x + 0.5f, y + 0.5f)) / 255.0f;
      float* p = img.at(x, y);
      p[0] = p[1] = p[2] = a;
    }
  return img;
}

Image makeDustColour() {
  // Pale cyan light falling off with the alpha; no channel above 216, because the atlas blur
  // boosts near-white values into flat white discs. The core sits at 208, so that JPEG's small
  // overshoots stay below 216 too.
  const Rgb tint{0.86f * 208.0f / 255.0f, 0.94f * 208.0f / 255.0f, 208.0f / 255.0f};
  Image img(spriteSize, spriteSize);
  for (int y = 0; y < spriteSize; ++y)
    for (int x = 0; x < spriteSize; ++x) {
      float r = radiusAt(x + 0.5f, y + 0.5f);
      float a = dustAlphaProfile(r) / 255.0f;
      // Brightest in the middle, so the solid core reads as a lit grain rather than a flat disc.
      float f = std::pow(a, 0.45f) * (1.0f - 0.32f * smoothstep(0.0f, 0.12f, r));
      Rgb c = tint * f;
      float* p = img.at(x, y);
      p[0] = std::fmin(c.r, 208.0f / 255.0f);
      p[1] = std::fmin(c.g, 208.0f / 255.0f);
      p[2] = std::fmin(c.b, 208.0f / 255.0f);
    }
  return img;
}

Image makeQuenColour() {
  return renderSupersampled(spriteSize, spriteSize, 2, [](float x, float y) {
    float dx = (x - spriteSize * 0.5f) / spriteSize, dy = (y - spriteSize * 0.5f) / spriteSize;
    float r = std::sqrt(dx * dx + dy * dy);
    float a = std::atan2(dy, dx);
    float rays = std::pow(std::fabs(std::cos(a * 3.0f)), 40.0f) * std::exp(-r * 9.0f);
    float ring = std::exp(-std::pow((r - 0.26f) / 0.012f, 2.0f)) * 0.5f;
    float core = std::exp(-r * r / 0.004f);
    float env = 1.0f - smoothstep(0.36f, 0.47f, r);
    Rgb c = Rgb{0.85f, 0.95f, 1.0f} * core + Rgb{0.4f, 0.85f, 1.0f} * rays + Rgb{0.6f, 0.3f, 1.0f} * ring;
    return c * (0.85f * env);
  });
}

Image makeQuenAlpha() {
  return renderSupersampled(spriteSize, spriteSize, 2, [](float x, float y) {
    float dx = (x - spriteSize * 0.5f) / spriteSize, dy = (y - spriteSize * 0.5f) / spriteSize;
    float r = std::sqrt(dx * dx + dy * dy);
    float a = std::atan2(dy, dx);
    float rays = std::pow(std::fabs(std::cos(a * 3.0f)), 40.0f) * std::exp(-r * 9.0f);
    float disc = 1.0f - smoothstep(0.05f, 0.3f, r);
    float v = clampf(disc * disc + rays, 0.0f, 1.0f) * (1.0f - smoothstep(0.36f, 0.47f, r));
    (void)twoPi;
    return Rgb{v, v, v};
  });
}
