// The tunnel's textures: the corona and magnetic-flow tubes (seamless both ways, u along the
// tube) and the dust on the shell around the viewer (seamless around).
#include <cmath>

#include "pictures.h"

namespace {
constexpr float twoPi = 6.28318530718f;

// Violet through magenta-red to white: both tube tints (pure red, pure blue) find light in it.
Rgb coronaPalette(float v) {
  v = clampf(v, 0.0f, 1.5f);
  Rgb deep{0.30f, 0.04f, 0.55f}, hot{0.95f, 0.22f, 0.62f}, white{1.0f, 0.92f, 1.0f};
  if (v < 0.5f) return deep * (v * 2.0f);
  if (v < 1.0f) {
    float t = (v - 0.5f) * 2.0f;
    return deep * (1.0f - t) + hot * t;
  }
  float t = clampf((v - 1.0f) * 2.0f, 0.0f, 1.0f);
  return hot * (1.0f - t) + white * t;
}
}  // namespace

Image makeCorona() {
  const int n = 256;
  return renderSupersampled(n, n, 2, [&](float x, float y) {
    float u = x / n, v = y / n;
    // Streaks run along u; a slow tileable warp bends them like coronal loops.
    float warp = 0.045f * tileFbm(u * 2.0f, v * 2.0f, 2, 2, 3, 0.5f, 11u);
    float vv = v + warp;
    float broad = tileFbm(u * 2.0f, vv * 16.0f, 2, 16, 3, 0.5f, 21u);
    float fine = 1.0f - std::fabs(tileFbm(u * 2.0f, vv * 48.0f, 2, 48, 2, 0.5f, 31u));
    float bursts = 0.5f + 0.5f * tileFbm(u * 2.0f, v * 3.0f, 2, 3, 2, 0.5f, 41u);
    bursts = bursts * bursts * 2.0f;
    float s = clampf((broad * 0.5f + 0.5f - 0.5f) / 0.5f, 0.0f, 1.0f);
    float streak = std::pow(s, 1.5f) * 1.3f;
    float filament = std::pow(fine, 20.0f) * 0.9f;
    float level = (streak + filament) * (0.25f + 1.4f * bursts);
    // Pure black between the streaks: the tubes are added onto the scene.
    level = std::fmax(0.0f, level - 0.06f) * 1.06f;
    return coronaPalette(level);
  });
}

Image makeMagflow() {
  const int n = 256;
  auto potential = [](float u, float v) {
    // Eleven field lines around the tube, pushed about by a tileable flow.
    return 11.0f * v + 1.3f * tileFbm(u * 2.0f, v * 3.0f, 2, 3, 4, 0.5f, 51u) +
           0.25f * std::sin(twoPi * (u * 2.0f + v));
  };
  return renderSupersampled(n, n, 2, [&](float x, float y) {
    float u = x / n, v = y / n;
    float p = potential(u, v);
    const float e = 0.5f / n;
    float gu = (potential(u + e, v) - potential(u - e, v)) / (2.0f * e * n);
    float gv = (potential(u, v + e) - potential(u, v - e)) / (2.0f * e * n);
    float grad = std::sqrt(gu * gu + gv * gv) + 1e-6f;
    float d = std::fabs(p - std::round(p)) / grad;  // distance to the nearest line, in pixels
    float core = std::exp(-d * d / 0.9f);
    float glow = std::exp(-d * d / 18.0f);
    // Packets of light flowing along the lines.
    float flow = 0.5f + 0.5f * std::sin(twoPi * (3.0f * u - 0.5f * std::round(p) / 11.0f * 4.0f) +
                                        2.0f * tileNoise(u * 4.0f, p, 4, 11, 61u));
    float bright = 0.35f + 0.65f * std::pow(flow, 3.0f);
    float shade = 0.5f + 0.5f * tileFbm(u * 2.0f, v * 2.0f, 2, 2, 2, 0.5f, 71u);
    Rgb c = Rgb{0.55f, 0.95f, 1.0f} * (core * bright) + Rgb{0.35f, 0.15f, 0.85f} * (glow * 0.45f * (0.5f + shade));
    return c;
  });
}

Image makeDustDisk() {
  const int w = 512, h = 256;
  Image img = renderSupersampled(w, h, 1, [&](float x, float y) {
    float u = x / w, v = y / h;
    float dens = tileFbm(u * 6.0f, v * 3.0f, 6, 3, 6, 0.55f, 81u);
    float lanes = 1.0f - std::fabs(tileFbm(u * 4.0f, v * 2.0f, 4, 2, 5, 0.5f, 91u));
    float hue = tileFbm(u * 2.0f, v * 1.0f, 2, 1, 2, 0.5f, 101u);
    float cloud = clampf(0.55f + 0.6f * dens, 0.0f, 1.2f);
    float lane = std::pow(lanes, 6.0f);
    Rgb violet{0.42f, 0.30f, 0.75f}, cyan{0.45f, 0.80f, 0.95f}, ember{0.85f, 0.35f, 0.40f};
    Rgb base = hue > 0.0f ? violet * (1.0f - hue) + cyan * hue : violet * (1.0f + hue) + ember * (-hue * 0.8f);
    Rgb c = base * (0.35f + 0.55f * cloud) + Rgb{0.9f, 0.95f, 1.0f} * (0.35f * lane);
    return c;
  });
  // Scattered specks of dust catching the light.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t hh = hash3(x, y, 777u);
      if ((hh & 1023u) < 3u) {
        float b = 0.4f + 0.6f * ((hh >> 10) & 255u) / 255.0f;
        for (int k = 0; k < 3; ++k) img.at(x, y)[k] = std::fmax(img.at(x, y)[k], b);
      }
    }
  return img;
}

Image makeDustSphere() {
  const int n = 256;
  return renderSupersampled(n, n, 2, [&](float x, float y) {
    float nx = (x - n * 0.5f) / (n * 0.5f), ny = (n * 0.5f - y) / (n * 0.5f);
    float rr = nx * nx + ny * ny;
    if (rr >= 1.0f) return Rgb{0.0f, 0.0f, 0.0f};
    float nz = std::sqrt(1.0f - rr);
    // Reflection of a view along -z in a mirror ball: the tunnel around the cubes.
    float rx = 2.0f * nz * nx, ry = 2.0f * nz * ny, rz = 2.0f * nz * nz - 1.0f;
    float around = std::atan2(ry, rx);
    float along = rz;  // -1 behind, +1 towards the viewer
    float rings = std::pow(0.5f + 0.5f * std::cos(along * 18.0f), 8.0f);
    float ribs = std::pow(0.5f + 0.5f * std::cos(around * 8.0f), 4.0f);
    float dust = 0.5f + 0.5f * tileFbm(around / twoPi * 8.0f + 8.0f, along * 4.0f + 4.0f, 8, 0, 4, 0.6f, 111u);
    float endLight = std::exp(-(1.0f + along) * (1.0f + along) * 12.0f) * 1.2f;  // the far end
    float key = std::exp(-((rx - 0.5f) * (rx - 0.5f) + (ry - 0.6f) * (ry - 0.6f) + (rz - 0.6f) * (rz - 0.6f)) * 6.0f);
    Rgb c = Rgb{0.18f, 0.16f, 0.30f} * (0.4f + 0.6f * dust) + Rgb{0.35f, 0.8f, 1.0f} * (rings * 0.35f * (0.4f + 0.6f * ribs)) +
            Rgb{0.9f, 0.5f, 1.0f} * (endLight * 0.6f) + Rgb{1.0f, 0.95f, 0.95f} * key;
    float fres = 0.6f + 0.4f * (1.0f - nz);
    return c * fres;
  });
}
