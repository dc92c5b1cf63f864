// What the particle system's own CPU work costs for the production's 8000 particles (depth keys,
// the sort and the batch geometry; no GL), with the sort alone beside it, and what a whole glow
// pass costs at a 640 x 360 picture (copy, blur chain, stacking; glFinish ends each iteration).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/particles/particles.h"
#include "platform/gl.h"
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

}  // namespace

BENCHMARK_MAIN();
