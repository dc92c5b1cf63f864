#include "music/spectrum.h"

#include <kiss_fftr.h>

#include <cmath>

namespace {
constexpr int fftSize = 1024;

struct SpectrumState {
  kiss_fftr_cfg config = nullptr;
  float window[fftSize];
  SpectrumState() {
    config = kiss_fftr_alloc(fftSize, 0, nullptr, nullptr);
    for (int i = 0; i < fftSize; ++i)
      window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / fftSize));
  }
};
}  // namespace

void vornComputeSpectrum(const int16_t* stereo, int64_t frameCount, int64_t endFrame,
                         float out[spectrumSize]) {
  static SpectrumState state;  // built once; no allocation per call afterwards
  kiss_fft_scalar input[fftSize];
  kiss_fft_cpx bins[fftSize / 2 + 1];
  int64_t first = endFrame - fftSize;
  for (int i = 0; i < fftSize; ++i) {
    int64_t frame = first + i;
    float mono = 0.0f;
    if (frame >= 0 && frame < frameCount)
      mono = (stereo[2 * frame] + stereo[2 * frame + 1]) * (0.5f / 32768.0f);
    input[i] = mono * state.window[i];
  }
  kiss_fftr(state.config, input, bins);
  for (int k = 0; k < spectrumSize; ++k) {
    const kiss_fft_cpx& x = bins[k + 1];
    out[k] = std::sqrt(x.r * x.r + x.i * x.i) / (8.0f * fftSize);
  }
}
