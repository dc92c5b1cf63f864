// The audio layer's costs: decoding, seeking, the spectrum, and how far the position it reports
// is from what SDL's disk driver has written (the stand-in for what a sound card plays).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "support/glcontext.h"
#include "support/testsong.h"

namespace {
const std::vector<unsigned char>& song30s() {
  static std::vector<unsigned char> bytes = [] {
    TestSongDesc d;
    d.seconds = 30.0;
    return vornTestSong(d);
  }();
  return bytes;
}
}  // namespace

// Decoding, per 30 s of song (the real song is about 250 s: multiply by ~8).
static void BM_Decode30s(benchmark::State& state) {
  platformAudioSetOffline(true);
  platformAudioInit();
  const std::vector<unsigned char>& bytes = song30s();
  for (auto _ : state) {
    PlatformAudioStream* s = platformAudioOpen(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    benchmark::DoNotOptimize(s);
    platformAudioCloseStream(s);
  }
  platformAudioClose();
  platformAudioSetOffline(false);
}
BENCHMARK(BM_Decode30s)->Unit(benchmark::kMillisecond);

// A seek and a read-back on a live device (SDL dummy driver): two device lock round trips.
static void BM_SeekLive(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platformAudioSetOffline(false);
  if (!platformAudioInit()) {
    state.SkipWithError("no audio device");
    return;
  }
  const std::vector<unsigned char>& bytes = song30s();
  PlatformAudioStream* s = platformAudioOpen(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  platformAudioPlay(s, false);
  int32_t ms = 1000;
  for (auto _ : state) {
    platformAudioSetTime(s, ms);
    benchmark::DoNotOptimize(platformAudioGetTime(s));
    ms = ms % 20000 + 7;
  }
  platformAudioCloseStream(s);
  platformAudioClose();
}
BENCHMARK(BM_SeekLive)->Unit(benchmark::kMicrosecond);

static void BM_SpectrumAtPosition(benchmark::State& state) {
  platformAudioSetOffline(true);
  platformAudioInit();
  const std::vector<unsigned char>& bytes = song30s();
  PlatformAudioStream* s = platformAudioOpen(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  platformAudioPlay(s, false);
  platformAudioSpectrumActive(true);
  int64_t frame = 0;
  for (auto _ : state) {
    platformAudioSetFrame(s, frame);
    benchmark::DoNotOptimize(platformAudioGetSpectrum());
    frame = (frame + 735) % (30 * 44100);
  }
  platformAudioCloseStream(s);
  platformAudioClose();
  platformAudioSetOffline(false);
}
BENCHMARK(BM_SpectrumAtPosition)->Unit(benchmark::kMicrosecond);

// The disk driver at its real-time pace: every ~2 ms, the reported frame against the frames
// written so far. A sound card plays a buffer after it is handed out; the disk driver writes it
// at once, so the reported position is expected to trail the written one by 0..1 buffer.
static void BM_PositionAgainstDiskOutput(benchmark::State& state) {
  std::string out = vornTestOutputPath("bench_disk.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  unsetenv("SDL_DISKAUDIODELAY");
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  platformAudioSetOffline(false);
  if (!platformAudioInit()) {
    state.SkipWithError("disk driver did not open");
    return;
  }
  const std::vector<unsigned char>& bytes = song30s();
  PlatformAudioStream* s = platformAudioOpen(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  struct stat st;
  stat(out.c_str(), &st);
  const int64_t silenceBefore = st.st_size / 4;  // the device writes silence until the play
  platformAudioPlay(s, false);
  std::vector<double> errors;
  for (auto _ : state) {
    errors.clear();
    for (int i = 0; i < 1000; ++i) {
      int64_t frame = platformAudioGetFrame(s);
      stat(out.c_str(), &st);
      int64_t written = st.st_size / 4 - silenceBefore;
      if (written > 0 && written < platformAudioFrameCount(s)) errors.push_back(double(frame - written));
      struct timespec ts = {0, 2000000};
      nanosleep(&ts, nullptr);
    }
  }
  std::sort(errors.begin(), errors.end());
  double mean = 0;
  for (double e : errors) mean += e;
  if (!errors.empty()) {
    mean /= errors.size();
    state.counters["samples"] = double(errors.size());
    state.counters["mean_ms"] = mean / 44.1;
    state.counters["min_ms"] = errors.front() / 44.1;
    state.counters["median_ms"] = errors[errors.size() / 2] / 44.1;
    state.counters["max_ms"] = errors.back() / 44.1;
  }
  platformAudioCloseStream(s);
  platformAudioClose();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}
BENCHMARK(BM_PositionAgainstDiskOutput)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
