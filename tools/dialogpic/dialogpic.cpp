// Generates the setup dialog's picture: 320 x 160, 24-bit BMP, a look down the production's
// tunnel (cyan and violet light on black) with the title "VORN".
//
//   dialogpic OUT.bmp          writes the picture
//   dialogpic --check FILE     exits 1 when FILE differs from what this program writes
//   dialogpic --png N OUT.png  the same picture drawn at N times its size (1 to 4), for the
//                              page's dialog on screens of N device pixels a CSS pixel: the
//                              strokes keep one device pixel of antialiasing at every N
//
// Pure double-precision arithmetic with no library calls whose results vary between C
// libraries beyond sqrt/exp/atan2/sin/cos, so the output is the same bytes on every build of
// this kind; the check keeps the committed picture and this generator in step.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "png_write.h"

namespace {

constexpr int kWidth = 320, kHeight = 160;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double smooth(double e0, double e1, double x) {
  double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Distance from p to the segment a-b.
double segment(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Distance from p to an elliptical ring (approximate: radial distance in the scaled space).
double ring(double px, double py, double cx, double cy, double rx, double ry) {
  double dx = (px - cx) / rx, dy = (py - cy) / ry;
  double len = std::sqrt(dx * dx + dy * dy);
  double scale = rx < ry ? rx : ry;
  return std::fabs(len - 1.0) * scale;
}

// Half ring on the right of (cx, cy): the bowl of the R.
double bowl(double px, double py, double cx, double cy, double rx, double ry) {
  if (px >= cx) return ring(px, py, cx, cy, rx, ry);
  double top = segment(px, py, cx - rx * 0.6, cy - ry, cx, cy - ry);
  double bottom = segment(px, py, cx - rx * 0.6, cy + ry, cx, cy + ry);
  return top < bottom ? top : bottom;
}

// Distance to the strokes of "VORN", letters 22 px wide and 34 px tall, baseline at y0 + 34.
double title(double px, double py) {
  const double x0 = 102, y0 = 96, w = 22, h = 34, gap = 10;
  double d = 1e9;
  auto take = [&](double v) { d = v < d ? v : d; };
  double x = x0;
  take(segment(px, py, x, y0, x + w * 0.5, y0 + h));  // V
  take(segment(px, py, x + w * 0.5, y0 + h, x + w, y0));
  x += w + gap;
  take(ring(px, py, x + w * 0.5, y0 + h * 0.5, w * 0.5, h * 0.5));  // O
  x += w + gap;
  take(segment(px, py, x, y0, x, y0 + h));  // R
  take(bowl(px, py, x + w * 0.45, y0 + h * 0.26, w * 0.5, h * 0.26));
  take(segment(px, py, x + w * 0.35, y0 + h * 0.52, x + w, y0 + h));
  x += w + gap;
  take(segment(px, py, x, y0 + h, x, y0));  // N
  take(segment(px, py, x, y0, x + w, y0 + h));
  take(segment(px, py, x + w, y0 + h, x + w, y0));
  return d;
}

// (px, py) in the 320 x 160 picture's pixels; `scale` device pixels to one of them.
Rgb shade(double px, double py, double scale) {
  // Vanishing point a little above the middle: the viewer looks down the tunnel.
  const double cx = 160, cy = 62;
  double dx = (px - cx) / 150.0, dy = (py - cy) / 110.0;
  double r = std::sqrt(dx * dx + dy * dy) + 1e-6;
  double angle = std::atan2(dy, dx);
  double depth = 0.35 / r;  // distance along the tunnel of the wall seen at this pixel

  // Rings streaming towards the viewer, alternating cyan and violet; ribs around the wall.
  double ringPhase = depth * 5.0 - std::floor(depth * 5.0);
  double ringLine = std::exp(-std::pow((ringPhase - 0.5) / 0.06, 2.0));
  bool violet = (static_cast<long>(std::floor(depth * 5.0)) & 1) != 0;
  double ribs = std::pow(0.5 + 0.5 * std::cos(angle * 12.0 + depth * 1.7), 60.0);
  double fog = std::exp(-depth * 0.22);  // far wall fades into the dark
  double wall = clamp01(r * 2.2);        // the core itself is open space, not wall

  Rgb c{0.012, 0.010, 0.030};
  Rgb cyan{0.10, 0.85, 1.00}, purple{0.62, 0.22, 1.00};
  Rgb lineColour = violet ? purple : cyan;
  double lineGain = ringLine * fog * wall * 0.9 + ribs * fog * wall * 0.25;
  c.r += lineColour.r * lineGain;
  c.g += lineColour.g * lineGain;
  c.b += lineColour.b * lineGain;

  // The light at the far end: white core, cyan halo, violet fringe.
  double core = std::exp(-r * r / 0.0025);
  double halo = std::exp(-r / 0.09);
  double fringe = std::exp(-r / 0.30) * 0.35;
  c.r += core * 1.0 + halo * 0.10 + fringe * 0.45;
  c.g += core * 1.0 + halo * 0.70 + fringe * 0.10;
  c.b += core * 1.0 + halo * 0.95 + fringe * 0.80;

  // Vignette, then the title: a violet glow under bright cyan-white strokes.
  double vignette = 1.0 - 0.55 * smooth(0.55, 1.25, r);
  c.r *= vignette;
  c.g *= vignette;
  c.b *= vignette;
  double d = title(px, py);
  double glow = std::exp(-d / 5.0) * 0.8;
  c.r = c.r * (1 - 0.6 * glow) + 0.55 * glow;
  c.g = c.g * (1 - 0.6 * glow) + 0.15 * glow;
  c.b = c.b * (1 - 0.6 * glow) + 0.95 * glow;
  double stroke = clamp01((2.7 - d) * scale + 0.5);  // 2.7 px half width, one device pixel of antialiasing
  c.r = c.r * (1 - stroke) + 0.80 * stroke;
  c.g = c.g * (1 - stroke) + 0.98 * stroke;
  c.b = c.b * (1 - stroke) + 1.00 * stroke;

  // A thin frame keeps the picture apart from the dialog's background.
  if (px < 1 || py < 1 || px >= kWidth - 1 || py >= kHeight - 1) c = Rgb{0.08, 0.30, 0.40};
  return c;
}

uint8_t toByte(double v) {
  // Soft shoulder instead of a hard clip, so the bright core does not band.
  double s = 1.0 - std::exp(-2.2 * (v < 0 ? 0 : v));
  long q = static_cast<long>(std::floor(s * 255.0 + 0.5));
  return static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

std::vector<uint8_t> makeBmp() {
  const uint32_t rowBytes = kWidth * 3;  // 960: already a multiple of 4, no row padding
  const uint32_t pixelBytes = rowBytes * kHeight;
  std::vector<uint8_t> out;
  out.reserve(54 + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, 54 + pixelBytes);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);  // BITMAPINFOHEADER
  put32(out, kWidth);
  put32(out, kHeight);  // positive: bottom row first
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // uncompressed
  put32(out, pixelBytes);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb c = shade(x + 0.5, y + 0.5, 1.0);
      out.push_back(toByte(c.b));
      out.push_back(toByte(c.g));
      out.push_back(toByte(c.r));
    }
  }
  return out;
}

// The picture at `scale` times its size as an RGB PNG, top row first; false when it cannot be
// written whole.
bool writeScaledPng(const char* path, int scale) {
  const int width = kWidth * scale, height = kHeight * scale;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  return writePngFile(path, width, height, false, [&](int y) {
    for (int x = 0; x < width; ++x) {
      Rgb c = shade((x + 0.5) / scale, (y + 0.5) / scale, scale);
      row[x * 3] = toByte(c.r);
      row[x * 3 + 1] = toByte(c.g);
      row[x * 3 + 2] = toByte(c.b);
    }
    return row.data();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--png") == 0) {
    int scale = std::atoi(argv[2]);
    if (scale < 1 || scale > 4) {
      std::fprintf(stderr, "dialogpic: --png takes a scale of 1 to 4, not '%s'\n", argv[2]);
      return 2;
    }
    if (!writeScaledPng(argv[3], scale)) {
      std::fprintf(stderr, "dialogpic: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!(argc == 2 || check)) {
    std::fprintf(stderr, "usage: dialogpic OUT.bmp | dialogpic --check FILE | dialogpic --png N OUT.png\n");
    return 2;
  }
  std::vector<uint8_t> bmp = makeBmp();
  const char* path = check ? argv[2] : argv[1];
  if (check) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
      std::fprintf(stderr, "dialogpic: cannot read %s\n", path);
      return 1;
    }
    std::vector<uint8_t> have(bmp.size() + 1);
    size_t n = std::fread(have.data(), 1, have.size(), f);
    std::fclose(f);
    if (n != bmp.size() || std::memcmp(have.data(), bmp.data(), n) != 0) {
      std::fprintf(stderr, "dialogpic: %s is not the generated picture; regenerate it\n", path);
      return 1;
    }
    return 0;
  }
  std::FILE* f = std::fopen(path, "wb");
  if (!f || std::fwrite(bmp.data(), 1, bmp.size(), f) != bmp.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "dialogpic: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
