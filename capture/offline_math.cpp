// Offline rendering's frame arithmetic: pure functions, kept apart from the GL and process code.
#include <cmath>
#include <cstdlib>

#include "capture/offline.h"


int64_t offlineFrameSample(int64_t k, int fps) { return k * offlineSampleRate / fps; }

int64_t offlineFrameAtOrAfter(int64_t sample, int fps) {
  // Smallest k with floor(k * 44100 / fps) >= sample, i.e. k * 44100 >= sample * fps.
  int64_t num = sample * fps;
  return (num + offlineSampleRate - 1) / offlineSampleRate;
}

int64_t offlineNearestFrame(int64_t sample, int fps) {
  int64_t k = offlineFrameAtOrAfter(sample, fps);
  if (k > 0 && sample - offlineFrameSample(k - 1, fps) < offlineFrameSample(k, fps) - sample)
    return k - 1;
  return k;
}

int64_t offlineShardFrameCount(int64_t count, int i, int n) {
  return i < count ? (count - i + n - 1) / n : 0;
}

float offlineNearestAspect(int width, int height) {
  const float aspects[3] = {4.0f / 3.0f, 1.6f, 16.0f / 9.0f};
  double ratio = static_cast<double>(width) / height;
  float best = aspects[0];
  for (float a : aspects)
    if (std::fabs(a - ratio) < std::fabs(best - ratio)) best = a;
  return best;
}

uint64_t offlineDrawsBeforeFrame(int64_t k, int64_t j) {
  return 2u * static_cast<uint64_t>(k) + ((j >= 0 && k > j) ? 1024u : 0u);
}

