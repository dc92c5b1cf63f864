/*
 * Cuts a block of frames out of the interleaved song, mixes it to mono, windows it and passes it
 * to the FFT given as a table of functions, then scales the result in place. vornComputeSpectrum
 * only picks the table.
 */
#include "music/spectrum.h"

#include <cmath>

namespace {
struct HannWindow {
  float values[spectrumFftSize];
  HannWindow() {
    for (int i = 0; i < spectrumFftSize; ++i)
      values[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / spectrumFftSize));
  }
};
}  // namespace

void vornComputeSpectrumWith(const SpectrumFftApi& fft, const int16_t* stereo,
                             int64_t frameCount, int64_t endFrame, float out[spectrumSize]) {
  static const HannWindow window;  // built once; no allocation per call afterwards
  float input[spectrumFftSize];
  // endFrame itself is excluded: for 100 the block runs from -924 to 99, and frames outside the
  // song stay 0 instead of being read.
  int64_t first = endFrame - spectrumFftSize;
  for (int i = 0; i < spectrumFftSize; ++i) {
    int64_t frame = first + i;
    float mono = 0.0f;
    if (frame >= 0 && frame < frameCount)
      mono = (stereo[2 * frame] + stereo[2 * frame + 1]) * (0.5f / 32768.0f);
    input[i] = mono * window.values[i];
  }
  fft.magnitudes(input, out);
  for (int k = 0; k < spectrumSize; ++k) out[k] = out[k] / (8.0f * spectrumFftSize);
}

void vornComputeSpectrum(const int16_t* stereo, int64_t frameCount, int64_t endFrame,
                         float out[spectrumSize]) {
  vornComputeSpectrumWith(VORN_SPECTRUM_FFT, stereo, frameCount, endFrame, out);
}
