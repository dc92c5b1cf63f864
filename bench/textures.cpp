// What each texture creator costs on its production-sized input: a 1024x512 file, a 256x256
// blur atlas, a 256x256 noise texture, the 128x128 solid textures, and the render targets of a
// 640x480 window. Every iteration ends with glFinish, so the upload is part of the figure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "platform/gl.h"
#include "shell/shell.h"
#include "support/glcontext.h"
#include "support/jpegfixture.h"

namespace {

// A photo-like picture: smooth gradients, a ring, and fine texture for the encoder to keep.
void writePicture(const std::string& path, int w, int h, bool alpha) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  // A fixed seed makes the grain the same on every run, so the encoded files, and the decoding
  // work they cause, stay comparable between runs.
  uint32_t noise = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      noise = noise * 69069u + 1u;
      float u = (x + 0.5f) / w - 0.5f, v = (y + 0.5f) / h - 0.5f;
      // Both axes are scaled to -0.5..0.5, so distances are fractions of each side: in a 1024x512
      // picture the ring is an ellipse, about 307 pixels from the centre across and 154 down.
      float d = std::sqrt(u * u + v * v);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // The top four bits, 0 to 15: the low bits of such a generator repeat after very few steps.
      int grain = static_cast<int>(noise >> 28);
      if (alpha) {
        // The mask is a white disc on black, equal in all three channels.
        p[0] = p[1] = p[2] = d < 0.4f ? 255 : 0;
      } else {
        // The sums stay within a byte: at x = 1023 of 1024 the red is at most 40 + 149 + 15 = 204.
        p[0] = static_cast<uint8_t>(40 + 150 * x / w + grain);
        p[1] = static_cast<uint8_t>(std::fabs(d - 0.3f) < 0.04f ? 230 : 30 + grain);
        p[2] = static_cast<uint8_t>(60 + 120 * y / h);
      }
    }
  vornTestWriteJpeg(path, rgb.data(), w, h, 3, 90);
}

// The static's initialiser writes the file on the first call only; callers fetch the path before
// their timed loop, so encoding is never measured.
const std::string& picture1024() {
  static std::string path = [] {
    std::string p = vornTestOutputPath("bench-1024x512.jpg");
    writePicture(p, 1024, 512, false);
    return p;
  }();
  return path;
}

// Element 0 is the colour picture and element 1 its mask, the order in which BM_BlurAtlas_256
// passes them.
const std::string* sprite256() {
  static std::string paths[2] = {vornTestOutputPath("bench-sprite256.jpg"),
                                 vornTestOutputPath("bench-sprite256-alpha.jpg")};
  static bool written = [] {
    writePicture(paths[0], 256, 256, false);
    writePicture(paths[1], 256, 256, true);
    return true;
  }();
  (void)written;
  return paths;
}

void setUp() {
  vornTestGLContext();
  playbackStarted = 1;  // no loading bar between iterations
}

// Takes ownership of t. The GL name is deleted first because it is read from the struct that free
// releases.
void finish(Texture* t) {
  glFinish();
  glDeleteTextures(1, &t->id);
  std::free(t);
}

}  // namespace

static void BM_TextureFromFile_1024x512(benchmark::State& state) {
  setUp();
  const std::string& path = picture1024();
  for (auto _ : state) finish(vornTextureFromFile(path.c_str(), vornVec3(1, 1, 1), 0));
}
BENCHMARK(BM_TextureFromFile_1024x512)->Unit(benchmark::kMillisecond);

// Decodes to memory only, so it needs no setUp and no GL context.
static void BM_LoadJpeg_1024x512(benchmark::State& state) {
  const std::string& path = picture1024();
  for (auto _ : state) {
    int w, h;
    uint8_t* rgb = vornLoadJpeg(path.c_str(), &w, &h);
    benchmark::DoNotOptimize(rgb);
    std::free(rgb);
  }
}
BENCHMARK(BM_LoadJpeg_1024x512)->Unit(benchmark::kMillisecond);

static void BM_BlurAtlas_256(benchmark::State& state) {
  setUp();
  const std::string* paths = sprite256();
  for (auto _ : state) finish(vornBlurAtlas(paths[0].c_str(), paths[1].c_str(), 1.0f, 0));
}
BENCHMARK(BM_BlurAtlas_256)->Unit(benchmark::kMillisecond);

static void BM_NoiseTexture_256(benchmark::State& state) {
  setUp();
  for (auto _ : state) finish(vornNoiseTexture(256, 256, 0x20));
}
BENCHMARK(BM_NoiseTexture_256)->Unit(benchmark::kMillisecond);

static void BM_SolidTexture_128(benchmark::State& state) {
  setUp();
  for (auto _ : state) finish(vornSolidTexture(128, 128, 0, 0, 0, 0, vornVec3(1, 1, 1), 0));
}
BENCHMARK(BM_SolidTexture_128)->Unit(benchmark::kMillisecond);

// The mipmap builder alone on the 512x512 atlas (its share of BM_BlurAtlas_256).
static void BM_BuildMipmaps_512(benchmark::State& state) {
  setUp();
  std::vector<uint8_t> source(512 * 512 * 4), work(source.size());
  // The shift applies to the product and the cast keeps the low byte: i = 100 gives 3100 >> 3 =
  // 387, stored as 131.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 31 >> 3);
  GLuint id;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  for (auto _ : state) {
    // The builder gets a writable buffer, so each pass starts from fresh pixels. The 1 MiB copy is
    // part of the figure, but the sizes match and nothing is reallocated.
    work = source;
    vornBuildMipmaps(512, 512, work.data());
    glFinish();
  }
  glDeleteTextures(1, &id);
}
BENCHMARK(BM_BuildMipmaps_512)->Unit(benchmark::kMillisecond);

static void BM_RenderTargets_640x480(benchmark::State& state) {
  setUp();
  // The creators below take no arguments; these globals describe the window to them and keep their
  // values afterwards.
  windowWidth = 640;
  windowHeight = 480;
  viewFraction = 0.75f;
  renderTexWidth = 1024;
  renderTexHeight = 512;
  for (auto _ : state) {
    finish(vornCreateRenderTarget());
    TargetChain* chain = vornCreateTargetChain();
    glFinish();
    // Each level owns a GL texture, while the level structs share one block, freed once and before
    // the chain that points to it.
    for (int k = 0; k < chain->count; ++k) glDeleteTextures(1, &chain->levels[k].id);
    std::free(chain->levels);
    std::free(chain);
  }
}
BENCHMARK(BM_RenderTargets_640x480)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
