// The six slides, flashed one per beat in a green tint: one series of bold white compositions on
// black, each with the same frame, label and tick marks.
#include <cmath>
#include <cstdio>

#include "font.h"
#include "pictures.h"

namespace {
constexpr int slideW = 512, slideH = 256;
constexpr float pi = 3.14159265358979f;
// The timeline shows the middle 75 % of a slide on a 16:9 view. Shapes are designed in view
// units: X from -16/9 to 16/9, Y from -1 (top) to 1 across the visible part.
constexpr float viewAspect = 16.0f / 9.0f;

float viewX(float px) { return (px / slideW - 0.5f) / 0.375f * viewAspect; }
float viewY(float py) { return (py / slideH - 0.5f) / 0.375f; }
float pxFromViewX(float X) { return (X / viewAspect * 0.375f + 0.5f) * slideW; }
float pxFromViewY(float Y) { return (Y * 0.375f + 0.5f) * slideH; }

// Coverage of a shape edge with signed distance d (view units, negative inside), about one
// pixel of smoothing.
float fill(float d) { return clampf(0.5f - d / 0.012f, 0.0f, 1.0f); }

float sdBox(float x, float y, float hx, float hy) {
  float qx = std::fabs(x) - hx, qy = std::fabs(y) - hy;
  float ox = std::fmax(qx, 0.0f), oy = std::fmax(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::fmin(std::fmax(qx, qy), 0.0f);
}

// The shared frame: a thin rounded border, corner brackets and ticks along the bottom.
float frame(float X, float Y) {
  float d = sdBox(X, Y, 1.62f, 0.86f) - 0.03f;
  float border = fill(std::fabs(d) - 0.004f) * 0.45f;
  float bx = std::fabs(X) - 1.62f, by = std::fabs(Y) - 0.86f;
  float bracket = (bx > -0.18f && by > -0.18f) ? fill(std::fabs(d) - 0.012f) : 0.0f;
  float ticks = 0.0f;
  if (Y > 0.78f && Y < 0.82f && std::fabs(X) < 1.2f) {
    float t = std::fabs(std::fmod(X + 12.0f, 0.1f) - 0.05f);
    ticks = fill(0.05f - t - 0.044f) * 0.55f;
  }
  return std::fmax(std::fmax(border, bracket), ticks);
}

float composition(int index, float X, float Y) {
  float r = std::sqrt(X * X + Y * Y);
  float a = std::atan2(Y, X);
  switch (index) {
    case 0: {  // three thick rings with a wedge cut out: an aperture
      float ringD = 1e9f;
      for (float R : {0.22f, 0.44f, 0.66f}) ringD = std::fmin(ringD, std::fabs(r - R) - 0.07f);
      // A straight-sided gap along the ray at -35 degrees.
      float ca = std::cos(-0.6f), sa = std::sin(-0.6f);
      float along = X * ca + Y * sa, across = std::fabs(-X * sa + Y * ca);
      float cut = along > 0.0f ? fill(across - 0.09f) : 0.0f;
      return fill(ringD) * (1.0f - cut) + fill(r - 0.07f);
    }
    case 1: {  // a disc filled with bold diagonal stripes
      float stripes = std::fabs(std::remainder(X + Y, 0.22f)) - 0.055f;
      float disc = r - 0.74f;
      float ring = std::fabs(r - 0.8f) - 0.015f;
      return std::fmax(fill(std::fmax(stripes, disc)), fill(ring));
    }
    case 2: {  // a halftone sphere: dots growing towards the lit side
      float cell = 0.1f;
      float cx = (std::floor(X / cell) + 0.5f) * cell, cy = (std::floor(Y / cell) + 0.5f) * cell;
      float cr = std::sqrt(cx * cx + cy * cy);
      if (cr > 0.78f) return 0.0f;
      float lit = clampf(0.55f - 0.6f * (cx + 0.35f) * 0.9f - 0.4f * cy + 0.3f * std::sqrt(std::fmax(0.0f, 0.61f - cr * cr)), 0.05f, 1.0f);
      float d = std::sqrt((X - cx) * (X - cx) + (Y - cy) * (Y - cy)) - 0.048f * std::sqrt(lit);
      return fill(d);
    }
    case 3: {  // three chevrons pointing forward, growing brighter
      float v = 0.0f;
      for (int k = 0; k < 3; ++k) {
        float ox = -0.75f + 0.55f * k;
        float d = std::fabs((X - ox) - (0.62f - std::fabs(Y) * 0.9f)) - 0.11f;
        d = std::fmax(d, std::fabs(Y) - 0.62f);
        v = std::fmax(v, fill(d) * (0.45f + 0.275f * k));
      }
      return v;
    }
    case 4: {  // the spectrum: bars of varying height, mirrored about the middle line
      float bar = 0.16f;
      int k = static_cast<int>(std::floor(X / bar));
      float cx = (k + 0.5f) * bar;
      if (std::fabs(cx) > 1.3f) return 0.0f;
      float height = 0.12f + 0.6f * std::fabs(std::sin(k * 1.7f + 0.4f)) * std::exp(-cx * cx * 0.9f);
      float d = std::fmax(std::fabs(X - cx) - 0.055f, std::fabs(Y) - height);
      float mid = fill(std::fabs(Y) - 0.006f) * 0.6f * (std::fabs(X) < 1.4f ? 1.0f : 0.0f);
      return std::fmax(fill(d), mid);
    }
    default: {  // a sunburst of sixteen wedges around a solid core
      float wedge = std::fabs(std::remainder(a, 2.0f * pi / 16.0f)) * r - 0.055f * r;
      float d = std::fmax(wedge, std::fmax(0.18f - r, r - 0.78f));
      return std::fmax(fill(d), fill(r - 0.12f));
    }
  }
}
}  // namespace

Image makeSlide(int index) {
  Image img = renderSupersampled(slideW, slideH, 3, [&](float x, float y) {
    float X = viewX(x), Y = viewY(y);
    float v = std::fmax(composition(index, X, Y), frame(X, Y));
    // The shapes are the slide: they come out pure white; the tint colours them.
    return Rgb{v, v, v};
  });
  // The number of the slide and the production's name in the corner, like a film leader.
  Field label(slideW, slideH);
  char text[16];
  std::snprintf(text, sizeof text, "0%d", index + 1);
  float capPx = 0.12f * 0.375f * slideH;
  // A texel of this 2:1 picture appears 0.89 times as wide as tall on the 16:9 view.
  const float xScale = 2.0f / viewAspect;
  drawText(&label, text, pxFromViewX(1.42f), pxFromViewY(-0.7f), capPx, xScale, 1.0f);
  drawText(&label, "VORN", pxFromViewX(-1.25f), pxFromViewY(-0.7f), capPx, xScale, 3.0f);
  for (int y = 0; y < slideH; ++y)
    for (int x = 0; x < slideW; ++x) {
      float* p = img.at(x, y);
      float v = std::fmax(p[0], label.at(x, y) * 0.8f);
      p[0] = p[1] = p[2] = v;
    }
  return img;
}
