// The title logo and the vignette.
#include <cmath>

#include "font.h"
#include "pictures.h"

namespace {
// The timeline shows the title stretched to about 74 % × 85 % of a 16:9 view, so a texel of this
// 2:1 picture appears 0.775 times as wide as it is tall: the lettering is widened to compensate.
constexpr float titleTexelAspect = 0.775f;
}  // namespace

Image makeTitle() {
  const int w = 1024, h = 512;
  const float cx = w * 0.5f, cy = h * 0.5f;
  const float cap = 138.0f;
  Field mask(w, h);
  drawText(&mask, "VORN", cx, cy, cap, 1.0f / titleTexelAspect, 30.0f);

  // A black slit through the middle of the letters and fine scan lines on their lower half: the
  // machined look of the production's other pictures.
  Field letters = mask;
  for (int y = 0; y < h; ++y) {
    float dy = y + 0.5f - (cy + 8.0f);
    float slit = smoothstep(2.0f, 4.5f, std::fabs(dy));
    float scan = 1.0f;
    if (dy > 10.0f) scan = 0.72f + 0.28f * smoothstep(0.3f, 0.7f, std::fabs(std::sin(y * 3.14159265f / 5.0f)));
    for (int x = 0; x < w; ++x) letters.at(x, y) *= slit * scan;
  }
  Field glowNear = blurField(mask, 5.0f, false);
  Field glowFar = blurField(mask, 22.0f, false);

  Image img(w, h);
  const float top = cy - cap * 0.5f, bottom = cy + cap * 0.5f;
  for (int y = 0; y < h; ++y) {
    float g = clampf((y + 0.5f - top) / (bottom - top), 0.0f, 1.0f);
    // Ice white at the top through cyan to violet at the foot of the letters.
    Rgb fill = g < 0.5f ? Rgb{mixf(0.92f, 0.35f, g * 2.0f), mixf(0.97f, 0.85f, g * 2.0f), 1.0f}
                        : Rgb{mixf(0.35f, 0.62f, g * 2.0f - 1.0f), mixf(0.85f, 0.22f, g * 2.0f - 1.0f), 1.0f};
    for (int x = 0; x < w; ++x) {
      float px = (x + 0.5f - cx) * titleTexelAspect;  // horizontal distance as seen on screen
      float py = y + 0.5f - cy;
      Rgb c = fill * letters.at(x, y);
      c = c + Rgb{0.25f, 0.75f, 1.0f} * (0.55f * glowNear.at(x, y));
      c = c + Rgb{0.55f, 0.18f, 1.0f} * (0.60f * glowFar.at(x, y));
      // A thin horizontal flare along the slit, white in the middle, cyan towards its ends.
      float along = std::fabs(px) / (w * 0.5f * titleTexelAspect);
      float flare = std::exp(-py * py / 6.0f) * std::exp(-along * along * 9.0f);
      float halo = std::exp(-py * py / 220.0f) * std::exp(-along * along * 14.0f) * 0.18f;
      c = c + Rgb{0.75f, 0.95f, 1.0f} * flare + Rgb{0.3f, 0.5f, 1.0f} * halo;
      // Two hairlines above and below, fading towards the sides, with a red tick at their middle.
      float lineY = cap * 0.5f + 40.0f;
      float hair = std::exp(-std::pow(std::fabs(py) - lineY, 2.0f) / 0.8f) * smoothstep(0.62f, 0.18f, along);
      float tick = std::exp(-std::pow(std::fabs(py) - lineY, 2.0f) / 3.0f) * std::exp(-px * px / 300.0f);
      c = c + Rgb{0.35f, 0.55f, 0.85f} * (0.55f * hair) + Rgb{1.0f, 0.18f, 0.22f} * tick;
      // The picture is shown clamped: its border texels stretch to the view's edges, so they
      // must be black.
      float ex = std::fmin(x + 0.5f, w - x - 0.5f), ey = std::fmin(y + 0.5f, h - y - 0.5f);
      float edge = smoothstep(4.0f, 40.0f, std::fmin(ex, ey));
      float* p = img.at(x, y);
      p[0] = c.r * edge;
      p[1] = c.g * edge;
      p[2] = c.b * edge;
    }
  }
  return img;
}

Image makeDarkener() {
  const int n = 256;
  return renderSupersampled(n, n, 1, [&](float x, float y) {
    float dx = (x - n * 0.5f) / (n * 0.5f), dy = (y - n * 0.5f) / (n * 0.5f);
    float r = std::sqrt(dx * dx + dy * dy);
    float v = 1.0f - smoothstep(0.35f, 1.25f, r);
    v = v * v * (0.92f + 0.08f * (1.0f - r));
    return Rgb{v, v, v};
  });
}
