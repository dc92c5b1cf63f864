// Pictures in linear floating point, seeded noise, and the JPEG writer of the generator.
//
// Everything here is a pure function of its arguments: the same call gives the same bits on
// every run (no global state, no time, no hardware-dependent maths beyond the C library's).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Three floats per pixel (red, green, blue), rows top first. Values are nominally 0..1; the
// writer clamps.
struct Image {
  int width = 0, height = 0;
  std::vector<float> rgb;
  Image() = default;
  Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0.0f) {}
  float* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  const float* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// One channel of floats, for masks and intermediate fields.
struct Field {
  int width = 0, height = 0;
  std::vector<float> v;
  Field() = default;
  Field(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0.0f) {}
  float& at(int x, int y) { return v[static_cast<size_t>(y) * width + x]; }
  float at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
};

// A small seeded generator of our own (splitmix64), so no library changes the content.
struct AssetRng {
  uint64_t state;
  explicit AssetRng(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float uniform() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }  // [0, 1)
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
};

uint32_t hash32(uint32_t x);
uint32_t hash3(int32_t a, int32_t b, uint32_t seed);

// Gradient noise on an integer lattice that repeats every periodX × periodY cells (a period of 0
// means no repeat); result roughly in [-1, 1].
float tileNoise(float x, float y, int periodX, int periodY, uint32_t seed);
// Sum of octaves of tileNoise; each octave doubles the frequency and the periods, so the sum
// repeats with the base periods.
float tileFbm(float x, float y, int periodX, int periodY, int octaves, float gain, uint32_t seed);

float smoothstep(float e0, float e1, float x);
float clampf(float x, float lo, float hi);
float mixf(float a, float b, float t);

// Separable Gaussian blur (sigma in pixels), optionally wrapping around the edges.
Field blurField(const Field& f, float sigma, bool wrap);
Image blurImage(const Image& img, float sigma, bool wrap);

// Float to byte exactly as the writer does: round(clamp(v, 0, 1) × 255).
uint8_t toByte(float v);
std::vector<uint8_t> toBytes(const Image& img);

// Baseline colour JPEG (YCbCr, no chroma subsampling) into memory / onto disk.
std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality);
// Decodes a colour JPEG to RGB bytes; false if the data is not a JPEG.
bool decodeJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* rgb, int* width,
                int* height, int* components);

// Writes bytes to path through a temporary file and a rename, so readers never see half a file.
bool writeFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes);

struct Rgb {
  float r, g, b;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

// Renders f(x, y) (x, y in pixels, pixel centres at +0.5) averaged over ss × ss sub-samples.
template <class F>
Image renderSupersampled(int width, int height, int ss, F f) {
  Image img(width, height);
  const float inv = 1.0f / static_cast<float>(ss);
  const float norm = 1.0f / static_cast<float>(ss * ss);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb acc{0.0f, 0.0f, 0.0f};
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx)
          acc = acc + f(x + (sx + 0.5f) * inv, y + (sy + 0.5f) * inv);
      float* p = img.at(x, y);
      p[0] = acc.r * norm;
      p[1] = acc.g * norm;
      p[2] = acc.b * norm;
    }
  }
  return img;
}
