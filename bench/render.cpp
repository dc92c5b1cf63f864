// What the particle system's own CPU work costs for the production's 8000 particles (depth keys,
// the sort and the batch geometry; no GL), with the sort alone beside it, and what a whole glow
// pass costs at a 640 x 360 picture (copy, blur chain, stacking; glFinish ends each iteration),
// and the compositor's passes against the fixed-function draws they stand in for.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/particles/particles.h"
#include "engine/render/compositor.h"
#include "platform/gl.h"
#include "production/production.h"
#include "shell/scratch.h"
#include "shell/shell.h"
#include "support/glcontext.h"

namespace {

struct Cloud {
  std::vector<Vec3> positions, colours;
  std::vector<float> sizes;
  explicit Cloud(int count) : positions(count), colours(count), sizes(count) {
    for (int k = 0; k < count; ++k) {
      positions[k] = Vec3{vornRandf() * 40 - 20, vornRandf() * 40 - 20, vornRandf() * 40 - 20};
      colours[k] = Vec3{vornRandf(), vornRandf(), vornRandf()};
      sizes[k] = 0.2f + vornRandf();
    }
  }
};

void ParticleCpuWork(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Cloud cloud(count);
  Camera camera = vornCameraDefault(30.0f);
  camera.eye = Vec3{3, 5, -30};
  const float modelview[16] = {0.98f, 0.05f, -0.1f, 0, 0, 0.99f, 0.16f, 0, 0.1f, -0.16f, 0.98f, 0,
                               0, 0, -30, 1};
  Texture atlas{};
  for (auto _ : state) {
    void* mark = tempmalloc(0);
    int32_t* numbers = static_cast<int32_t*>(tempmalloc(sizeof(int32_t) * count));
    float* keys = static_cast<float*>(tempmalloc(sizeof(float) * count));
    ParticleBatch batch = vornParticleSetup(cloud.positions.data(), cloud.sizes.data(),
                                            cloud.colours.data(), count, &camera, &atlas, 1.0f,
                                            1.0f, 1.5f, 0x2000, modelview, numbers, keys);
    for (int first = 0; first < count; first += 1024) {
      int n = count - first < 1024 ? count - first : 1024;
      void* batchMark = tempmalloc(0);
      ParticleGeometry geometry;
      vornParticleGeometry(&batch, numbers + first, keys + first, n, &geometry);
      benchmark::DoNotOptimize(geometry.corners);
      tmpfree(batchMark);
    }
    tmpfree(mark);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ParticleCpuWork)->Arg(8000)->Unit(benchmark::kMicrosecond);

void RadixsortOnly(benchmark::State& state) {
  const uint32_t count = static_cast<uint32_t>(state.range(0));
  std::vector<SortRecord> input(count);
  for (uint32_t k = 0; k < count; ++k) input[k] = SortRecord{vornRandf() * 4 - 1, static_cast<int32_t>(k)};
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), sortBuffer);
    vornRadixsort(count);
    benchmark::DoNotOptimize(sortBuffer[0]);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(RadixsortOnly)->Arg(8000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void GlowPass(benchmark::State& state) {
  // A 640 x 480 window letterboxed to 16:9: the picture is 640 x 360.
  vornTestGLContext(640, 480);
  windowWidth = 640;
  windowHeight = 480;
  displayAspect = 4.0f / 3.0f;
  viewFraction = 0.75f;
  renderTexWidth = vornPow2Ceil(windowWidth);
  renderTexHeight = vornPow2Ceil(static_cast<int>(windowHeight * viewFraction));
  TargetChain* chain = vornCreateTargetChain();
  const float tint[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  for (auto _ : state) {
    vornResetState();
    activeTarget = &chain->levels[0];
    vornOrtho();
    vornSetDrawFlags(0x140);
    glColor4f(0.8f, 0.6f, 0.3f, 1.0f);
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
    vornBlurChain(chain, 1, 1.0f, 2, tint);
    activeTarget = nullptr;
    vornDrawChain(chain, 1.0f, 0);
    glFinish();
  }
  state.counters["levels"] = chain->count;
}
BENCHMARK(GlowPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// What following the display's size costs the main loop before every frame
// (productionFollowPicture): argument 0, a size that stays (the compare alone, every frame's
// cost); 1, a size that changes every time (the scene's target and the glow's chain made
// again, on the names they have: what a resize costs once).
void FollowPicture(benchmark::State& state) {
  vornTestGLContext(160, 90);
  displayAspect = 0.0f;
  const auto resize = [](int width, int height) {
    windowWidth = width;
    windowHeight = height;
    vornFitPicture(true);
  };
  resize(160, 90);
  vornSetRenderTextureSize();
  glowChain = vornCreateTargetChain();
  sceneTarget = vornCreateRenderTarget();
  productionFollowPicture();  // made for this picture from here on
  const bool changing = state.range(0) != 0;
  int64_t remade = 0, calls = 0;
  for (auto _ : state) {
    if (changing) resize(calls % 2 ? 160 : 96, calls % 2 ? 90 : 54);
    remade += productionFollowPicture();
    ++calls;
  }
  if (changing) glFinish();
  state.counters["remade"] = benchmark::Counter(static_cast<double>(remade) / static_cast<double>(calls));
}
BENCHMARK(FollowPicture)->Arg(0)->Unit(benchmark::kNanosecond);
BENCHMARK(FollowPicture)->Arg(1)->Unit(benchmark::kMicrosecond);

// The production's passes at a 640 x 360 picture, drawn the fixed-function way (argument 0)
// and with the compositor's shaders (1): the ten layers (eight copies of a scene-sized target,
// a multiply among them, a turned image), and the glow's levels stacked over the view with the
// title and the grain. The processor time counts Mesa's rasteriser threads too.
struct PassSetup {
  Texture* scene;
  Texture* image;
  TargetChain* chain;
};
const PassSetup& passSetup() {
  static PassSetup setup{};
  if (setup.scene) return setup;
  vornTestGLContext(640, 360);
  windowWidth = 640;
  windowHeight = 360;
  displayAspect = 16.0f / 9.0f;
  viewFraction = 1.0f;
  renderTexWidth = 1024;
  renderTexHeight = 512;
  setup.chain = vornCreateTargetChain();
  setup.scene = vornCreateRenderTarget();
  std::vector<uint8_t> texels(256 * 256 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  setup.image = static_cast<Texture*>(std::calloc(1, sizeof(Texture)));
  glGenTextures(1, &setup.image->id);
  glBindTexture(GL_TEXTURE_2D, setup.image->id);
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  setup.image->width = setup.image->height = 256;
  setup.image->scaleS = setup.image->scaleT = setup.image->scaleR = 1.0f;
  // Something in the scene and the chain to sample.
  vornResetState();
  activeTarget = setup.scene;
  vornOrtho();
  vornSetDrawFlags(0x140);
  glColor4f(0.8f, 0.6f, 0.3f, 1.0f);
  glRectf(-0.7f, -0.5f, 0.6f, 0.5f);
  vornCopyToTexture(setup.scene);
  const float tint[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  vornBlurChain(setup.chain, 1, 1.0f, 2, tint);
  activeTarget = nullptr;
  if (!grainTexture) grainTexture = vornNoiseTexture(256, 256, 0x20);
  return setup;
}

void ComposedLayers(benchmark::State& state) {
  const PassSetup& setup = passSetup();
  vornTestComposeWithShaders(state.range(0) != 0);
  SpriteLayer layers[10];
  for (int i = 0; i < 10; ++i)
    layers[i] = vornTintedLayer(setup.scene, -0.175f + 0.005f * i, -0.125f, 1, 0.5625f, -0.5625f,
                                i == 3 ? 37.0f : 0.0f, 0.3f, 0.5f, 0.4f, 0.9f,
                                i == 4 ? 0x1140 : i == 3 ? 0x542 : 0x540);
  layers[7] = vornTintedLayer(setup.image, 0, 0, 1, 0.75f, -0.75f, 300.0f, 0.5f, 1, 1, 0.5f, 0x540);
  for (auto _ : state) {
    vornResetState();
    activeTarget = &setup.chain->levels[0];
    vornComposeLayers(layers, 10);
    glFinish();
  }
  activeTarget = nullptr;
}
BENCHMARK(ComposedLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void ComposedGlowStack(benchmark::State& state) {
  const PassSetup& setup = passSetup();
  vornTestComposeWithShaders(state.range(0) != 0);
  const SpriteLayer title = vornSpriteLayer(setup.image, 0, 0, 1, 1.35f, -1.18f, 0, 0.5f, 0x542);
  const GrainPlacement grain{0.25f, 0.5f, 2.5f, 2.5f};
  for (auto _ : state) {
    activeTarget = nullptr;
    if (vornComposeWithShaders()) {
      vornDrawChainWithOverlays(setup.chain, 1.0f, 0, &title, 1, grain);
    } else {
      vornDrawChain(setup.chain, 1.0f, 0);
      vornDrawSpriteLayer(title);
      vornDrawGrain(grain);
    }
    glFinish();
  }
  state.counters["levels"] = setup.chain->count;
}
BENCHMARK(ComposedGlowStack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
