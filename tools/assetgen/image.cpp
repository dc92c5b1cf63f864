/*
 * Supplies seeded tiling noise, Gaussian blur, byte conversion, JPEG coding and file output for
 * float pictures. Noise is built up from an integer hash that picks a gradient per lattice point,
 * blended within a cell and then summed over octaves. Both blurs run through one row filter, with
 * a transpose standing in for the column pass. Results come back by value or through the caller's
 * pointers, and no state is kept between calls.
 */
#include "image.h"

#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each step can be undone (a xorshift or an odd multiplier), so different inputs give different
// outputs. Zero maps to zero.
uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// b is hashed with the seed before a is folded in, so the two coordinates are not interchangeable.
uint32_t hash3(int32_t a, int32_t b, uint32_t seed) {
  return hash32(static_cast<uint32_t>(a) * 0x8da6b343U ^ hash32(static_cast<uint32_t>(b) * 0xd8163841U ^ seed));
}

// The % operator keeps the sign of i, so negative remainders are shifted up: -1 with period 4
// gives 3, not -1. A period of 0 or less leaves the index alone.
static int wrapIndex(int i, int period) {
  if (period <= 0) return i;
  int m = i % period;
  return m < 0 ? m + period : m;
}

// Indices are wrapped before hashing, so lattice points one period apart get the same gradient;
// this is what makes the noise tile.
static float gradDot(int ix, int iy, float dx, float dy, int px, int py, uint32_t seed) {
  uint32_t h = hash3(wrapIndex(ix, px), wrapIndex(iy, py), seed);
  // 16 directions on the unit circle, from a fixed table so no trig runs per lattice point.
  static const float dirs[16][2] = {
      {1.0f, 0.0f},          {0.9238795f, 0.3826834f},  {0.7071068f, 0.7071068f},
      {0.3826834f, 0.9238795f}, {0.0f, 1.0f},         {-0.3826834f, 0.9238795f},
      {-0.7071068f, 0.7071068f}, {-0.9238795f, 0.3826834f}, {-1.0f, 0.0f},
      {-0.9238795f, -0.3826834f}, {-0.7071068f, -0.7071068f}, {-0.3826834f, -0.9238795f},
      {0.0f, -1.0f},         {0.3826834f, -0.9238795f}, {0.7071068f, -0.7071068f},
      {0.9238795f, -0.3826834f}};
  const float* g = dirs[h & 15];
  return g[0] * dx + g[1] * dy;
}

// First and second derivatives are zero at 0 and 1, so neighbouring cells join without visible
// creases.
static float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float tileNoise(float x, float y, int periodX, int periodY, uint32_t seed) {
  // floor, unlike a plain cast, rounds negative coordinates down: x = -0.25 falls in cell -1 with
  // offset 0.75.
  float fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float dx = x - fx, dy = y - fy;
  float n00 = gradDot(ix, iy, dx, dy, periodX, periodY, seed);
  float n10 = gradDot(ix + 1, iy, dx - 1.0f, dy, periodX, periodY, seed);
  float n01 = gradDot(ix, iy + 1, dx, dy - 1.0f, periodX, periodY, seed);
  float n11 = gradDot(ix + 1, iy + 1, dx - 1.0f, dy - 1.0f, periodX, periodY, seed);
  float u = fade(dx), v = fade(dy);
  float a = n00 + (n10 - n00) * u;
  float b = n01 + (n11 - n01) * u;
  // With unit gradients the blend peaks near 0.707 at a cell's centre, so the factor √2 stretches
  // it to about 1.
  return 1.41421356f * (a + (b - a) * v);
}

// Needs at least one octave, because the sum is divided by the total amplitude. With gain 0.5 and
// three octaves that total is 1.75, which keeps the range independent of the octave count.
float tileFbm(float x, float y, int periodX, int periodY, int octaves, float gain, uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    // Each octave gets its own seed, so the layers do not repeat the same gradients around the
    // origin.
    sum += amp * tileNoise(x, y, periodX, periodY, seed + 1013u * static_cast<uint32_t>(o));
    norm += amp;
    amp *= gain;
    x *= 2.0f;
    y *= 2.0f;
    periodX *= 2;
    periodY *= 2;
  }
  return sum / norm;
}

// e0 and e1 must differ. The division comes before the clamp, so e0 above e1 gives a falling ramp.
float smoothstep(float e0, float e1, float x) {
  float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
float mixf(float a, float b, float t) { return a + (b - a) * t; }

// Cuts the bell at three sigma, with a radius of at least 1: sigma 1.5 gives radius 5 and 11
// weights. Sigma must be above 0.
static std::vector<float> gaussKernel(float sigma, int* radius) {
  int r = static_cast<int>(std::ceil(sigma * 3.0f));
  if (r < 1) r = 1;
  std::vector<float> k(2 * r + 1);
  float sum = 0.0f;
  for (int i = -r; i <= r; ++i) {
    k[i + r] = std::exp(-0.5f * (i * i) / (sigma * sigma));
    sum += k[i + r];
  }
  // Weights summing to 1 keep flat areas at their brightness.
  for (float& w : k) w /= sum;
  *radius = r;
  return k;
}

// One pass along x over `channels` interleaved channels; the y pass reuses it on a transpose.
static void blurRows(const float* src, float* dst, int w, int h, int channels,
                     const std::vector<float>& k, int r, bool wrap) {
  for (int y = 0; y < h; ++y) {
    const float* row = src + static_cast<size_t>(y) * w * channels;
    float* out = dst + static_cast<size_t>(y) * w * channels;
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        float acc = 0.0f;
        for (int i = -r; i <= r; ++i) {
          int xx = x + i;
          if (wrap) {
            xx = wrapIndex(xx, w);
          } else if (xx < 0 || xx >= w) {
            continue;  // outside counts as black
          }
          // Samples skipped outside the picture are not made up for in the weights, so without
          // wrap a bright picture darkens towards its edges.
          acc += k[i + r] * row[xx * channels + c];
        }
        out[x * channels + c] = acc;
      }
    }
  }
}

static void transpose(const float* src, float* dst, int w, int h, int channels) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        dst[(static_cast<size_t>(x) * h + y) * channels + c] = src[(static_cast<size_t>(y) * w + x) * channels + c];
}

// After the first transpose the picture is h wide and w high, hence the swapped sizes in the
// second pass. The second transpose restores the layout and overwrites data, which is no longer
// needed as input.
static void blurPlanar(std::vector<float>& data, int w, int h, int channels, float sigma, bool wrap) {
  int r;
  std::vector<float> k = gaussKernel(sigma, &r);
  std::vector<float> tmp(data.size()), tmp2(data.size());
  blurRows(data.data(), tmp.data(), w, h, channels, k, r, wrap);
  transpose(tmp.data(), tmp2.data(), w, h, channels);
  blurRows(tmp2.data(), tmp.data(), h, w, channels, k, r, wrap);
  transpose(tmp.data(), data.data(), h, w, channels);
}

Field blurField(const Field& f, float sigma, bool wrap) {
  Field out = f;
  blurPlanar(out.v, f.width, f.height, 1, sigma, wrap);
  return out;
}

Image blurImage(const Image& img, float sigma, bool wrap) {
  Image out = img;
  blurPlanar(out.rgb, img.width, img.height, 3, sigma, wrap);
  return out;
}

uint8_t toByte(float v) {
  if (!(v > 0.0f)) return 0;  // also catches NaN
  if (v >= 1.0f) return 255;
  // Rounds to nearest, so 0.5 becomes 127.5 and then 128.
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

std::vector<uint8_t> toBytes(const Image& img) {
  std::vector<uint8_t> out(img.rgb.size());
  for (size_t i = 0; i < img.rgb.size(); ++i) out[i] = toByte(img.rgb[i]);
  return out;
}

namespace {
// mgr must stay the first member: the error handler gets only a pointer to it and casts that back
// to the whole trap.
struct JpegErrorTrap {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg does not expect this handler to return, and its default one ends the process; the jump
// lands in decodeJpeg's setjmp instead.
void jpegErrorExit(j_common_ptr cinfo) {
  JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
  longjmp(trap->jump, 1);
}
}  // namespace

// rgb must hold width × height × 3 bytes. The standard error manager is kept here, so a fatal
// libjpeg error exits the program.
std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer makes libjpeg allocate the output itself; destroying the
  // compressor does not release it, hence the free below.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and reset the sampling factors, so this call belongs
  // between the two.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Full-resolution chroma: the thin coloured lines and the exact black around the sprites
  // would smear with 2x2 subsampling.
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size are final only once compression has finished.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

// components reports the channel count stored in the file, while the pixels come out as three
// bytes each. On failure the outputs may already be partly written.
bool decodeJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* rgb, int* width,
                int* height, int* components) {
  jpeg_decompress_struct cinfo;
  JpegErrorTrap trap;
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = jpegErrorExit;
  // Set before the other decoder calls, so that their fatal errors come back here.
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  *components = cinfo.num_components;
  // Reading the header picks a default output colour space, so the override must follow it and
  // precede the start of decompression.
  cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  rgb->assign(static_cast<size_t>(*width) * *height * 3, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &(*rgb)[static_cast<size_t>(cinfo.output_scanline) * *width * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The temporary file sits beside the target, so the rename stays within one folder.
bool writeFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write; it
  // can also report buffered data that failed to reach the disk.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}
