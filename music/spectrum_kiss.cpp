// The spectrum's FFT on kissfft (Linux).
#include <kiss_fftr.h>

#include <cmath>

#include "music/spectrum.h"

static void kissMagnitudes(const float in[spectrumFftSize], float out[spectrumSize]) {
  // Static, so the plan is allocated by the first call only; the 0 selects the forward transform.
  static const kiss_fftr_cfg config = kiss_fftr_alloc(spectrumFftSize, 0, nullptr, nullptr);
  kiss_fft_scalar input[spectrumFftSize];
  kiss_fft_cpx bins[spectrumFftSize / 2 + 1];
  for (int i = 0; i < spectrumFftSize; ++i) input[i] = in[i];
  kiss_fftr(config, input, bins);
  for (int k = 0; k < spectrumSize; ++k) {
    // bins runs from 0 to 512; the + 1 skips DC and makes bin 512 the last output.
    const kiss_fft_cpx& x = bins[k + 1];
    out[k] = std::sqrt(x.r * x.r + x.i * x.i);
  }
}

const SpectrumFftApi spectrumFftKiss = {"kissfft", kissMagnitudes};
