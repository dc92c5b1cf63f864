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

const char* offlineAspectName(float aspect, int width, int height) {
  // Without an aspect the image's square pixels give the picture the image's own shape; a
  // shape that is exactly one of the three is named so, since it renders as that aspect does.
  if (aspect <= 0.0f) aspect = static_cast<float>(static_cast<double>(width) / height);
  if (aspect == 4.0f / 3.0f) return "4:3";
  if (aspect == 1.6f) return "16:10";
  if (aspect == 16.0f / 9.0f) return "16:9";
  return "square";
}

uint64_t offlineDrawsBeforeFrame(int64_t k, int64_t j) {
  return 2u * static_cast<uint64_t>(k) + ((j >= 0 && k > j) ? 1024u : 0u);
}

