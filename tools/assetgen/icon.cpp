// icongen: draws the program's icon (a tunnel of glowing rings seen head-on, on a dark disc) at
// the sizes desktop menus ask for, as RGBA PNG files in the hicolor theme's layout.
//
// Usage: icongen OUTDIR            writes OUTDIR/<n>x<n>/apps/vorn.png for every size below
//        icongen --png N FILE       one N x N picture (16 to 1024), for the page's manifest
// Deterministic like the rest of the generator: the same bytes on every run (no time chunk, a
// fixed compression level, and only the C library's maths).
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image.h"
#include "png_write.h"

namespace {
const int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};

struct Rgba {
  float r, g, b, a;
};

// The icon at unit scale: u, v in [-1, 1] across the picture. Colour is premultiplied by alpha
// so that sub-samples average correctly at the disc's edge.
Rgba iconAt(float u, float v) {
  float r = std::sqrt(u * u + v * v);
  // The disc: full inside 0.94, nothing outside; the edge is smoothed by the sub-samples.
  if (r > 0.94f) return {0.0f, 0.0f, 0.0f, 0.0f};
  float a = std::atan2(v, u);
  // Rings of a tunnel seen along its axis: equally spaced in depth, so 1/r is equally spaced.
  float depth = 0.22f / (r + 0.03f);
  float ring = 0.5f + 0.5f * std::cos(2.0f * 3.14159265f * depth);
  ring = std::pow(ring, 6.0f) * smoothstep(0.06f, 0.25f, r);
  // Two arms winding into the tunnel, as the spiral layer does.
  float arm = 0.5f + 0.5f * std::cos(2.0f * a + 9.0f * std::log(r + 1e-4f));
  arm = std::pow(arm, 8.0f) * smoothstep(0.1f, 0.5f, r) * 0.6f;
  // A hot core and a rim of light on the disc's edge.
  float core = std::exp(-r * r / 0.012f);
  float rim = std::exp(-std::pow((r - 0.88f) / 0.035f, 2.0f));
  float warm = smoothstep(0.2f, 0.9f, r);  // cyan in the depth, magenta towards the viewer
  Rgb base{0.02f, 0.02f, 0.06f};
  Rgb cyan{0.25f, 0.85f, 1.0f}, magenta{1.0f, 0.3f, 0.85f};
  Rgb tint = cyan * (1.0f - warm) + magenta * warm;
  Rgb c = base + tint * (ring * 0.9f + arm) + Rgb{1.0f, 0.97f, 0.9f} * core + cyan * (rim * 0.8f);
  return {clampf(c.r, 0.0f, 1.0f), clampf(c.g, 0.0f, 1.0f), clampf(c.b, 0.0f, 1.0f), 1.0f};
}

// n x n RGBA bytes, each pixel the average of 4 x 4 sub-samples (premultiplied, then divided).
std::vector<uint8_t> renderIcon(int n) {
  const int ss = 4;
  std::vector<uint8_t> out(static_cast<size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      Rgba acc{0.0f, 0.0f, 0.0f, 0.0f};
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          float u = ((x + (sx + 0.5f) / ss) / n) * 2.0f - 1.0f;
          float v = ((y + (sy + 0.5f) / ss) / n) * 2.0f - 1.0f;
          Rgba s = iconAt(u, v);
          acc.r += s.r * s.a;
          acc.g += s.g * s.a;
          acc.b += s.b * s.a;
          acc.a += s.a;
        }
      }
      uint8_t* p = &out[(static_cast<size_t>(y) * n + x) * 4];
      float alpha = acc.a / (ss * ss);
      float inv = acc.a > 0.0f ? 1.0f / acc.a : 0.0f;
      p[0] = toByte(acc.r * inv);
      p[1] = toByte(acc.g * inv);
      p[2] = toByte(acc.b * inv);
      p[3] = toByte(alpha);
    }
  }
  return out;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int n) {
  return writePngFile(path, n, n, true,
                      [&](int y) { return &rgba[static_cast<size_t>(y) * n * 4]; });
}

bool makeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--png") {
    int n = std::atoi(argv[2]);
    if (n < 16 || n > 1024) {
      std::fprintf(stderr, "icongen: --png takes a size of 16 to 1024, not '%s'\n", argv[2]);
      return 2;
    }
    if (!writePng(argv[3], renderIcon(n), n)) {
      std::fprintf(stderr, "icongen: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: icongen OUTDIR | icongen --png N FILE\n");
    return 2;
  }
  for (int n : iconSizes) {
    std::string folder = std::string(argv[1]) + "/" + std::to_string(n) + "x" + std::to_string(n) +
                         "/apps";
    std::string path = folder + "/vorn.png";
    if (!makeFolders(folder) || !writePng(path, renderIcon(n), n)) {
      std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
