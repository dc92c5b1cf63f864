#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "music/spectrum.h"
#include "production/scalars.h"

TEST(Spectrum, SineLandsInItsBinAndIsAPureFunction) {
  const int frames = 44100;
  std::vector<int16_t> pcm(frames * 2);
  // Bin k+1 of a 1024-point FFT at 44.1 kHz is (k+1) * 43.066 Hz: put a sine exactly on bin 20.
  const double hz = 20 * 44100.0 / 1024.0;
  for (int i = 0; i < frames; ++i) {
    int16_t v = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * hz * i / 44100.0)));
    pcm[2 * i] = v;
    pcm[2 * i + 1] = v;
  }
  float a[spectrumSize], b[spectrumSize];
  vornComputeSpectrum(pcm.data(), frames, 30000, a);
  int peak = 0;
  for (int k = 1; k < spectrumSize; ++k)
    if (a[k] > a[peak]) peak = k;
  EXPECT_EQ(peak, 19) << "out[k] is bin k + 1";
  // Amplitude 16000/32768 with a Hann window: |X| = A * N/4, so out = A/32.
  EXPECT_NEAR(a[19], 16000.0 / 32768.0 / 32.0, 1e-4);
  vornComputeSpectrum(pcm.data(), frames, 30000, b);
  for (int k = 0; k < spectrumSize; ++k) ASSERT_EQ(a[k], b[k]);
  // Before the start of the song everything is silence.
  vornComputeSpectrum(pcm.data(), frames, 0, b);
  for (int k = 0; k < spectrumSize; ++k) ASSERT_EQ(b[k], 0.0f);
}

TEST(Timeline, BassLevelMappings) {
  struct Case {
    float bins[4];
    float expected;
  } cases[] = {
      {{0.0f, 0.5f, 0.0f, 0.0f}, 0.5f},            // plain
      {{0.0f, 1.5f, 0.0f, 0.0f}, 1.5f},            // not above 1.5: kept
      {{0.0f, 3.0f, 0.0f, 0.0f}, 1.5f},            // halved
      {{0.0f, 4.0f, 0.0f, 0.0f}, 0.8f},            // halved to 2.0, then / 2.5
      {{0.0f, 0.0f, 0.0f, 0.2f}, 0.3f},            // negative becomes 0.3
      {{0.01f, 0.0f, 1.0f, 0.0f}, 0.89f},          // 1.28 + 0.5 = 1.78: halved, not divided
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(bassLevel(c.bins), c.expected);
}
