// For the GL tests that draw the production's frames: where a song position lies on a grid of
// frames, and how two frames read back compare.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "capture/offline.h"

// The frame of a grid of fps frames a second at or after a song position given in patterns
// (16 beats at 130 beats a minute).
inline int64_t vornTestFrameAt(double patterns, int fps) {
  const double seconds = patterns * 16.0 * 60.0 / 130.0;
  return offlineFrameAtOrAfter(static_cast<int64_t>(std::llround(seconds * 44100.0)), fps);
}

// Bytes that differ, each byte one of them has and the other lacks counted too.
inline long vornTestDifferingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  long n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n + static_cast<long>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// The mean of the bytes (0 for none): a nearly black frame is near 0.
inline double vornTestMean(const std::vector<uint8_t>& bytes) {
  double sum = 0;
  for (uint8_t v : bytes) sum += v;
  return bytes.empty() ? 0 : sum / bytes.size();
}
