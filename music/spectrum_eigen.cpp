// The spectrum's FFT on Eigen's FFT module (Windows, where Debian has no kissfft build). The
// module is header-only and its default back end is a kissfft of its own.
#include <complex>

#include <unsupported/Eigen/FFT>

#include "music/spectrum.h"

static void eigenMagnitudes(const float in[spectrumFftSize], float out[spectrumSize]) {
  // Plans and work buffers are made by the first call and reused: no allocation afterwards.
  static Eigen::FFT<float> fft;
  static std::complex<float> bins[spectrumFftSize];
  fft.SetFlag(Eigen::FFT<float>::HalfSpectrum);  // bins 0..512 only
  fft.fwd(bins, in, spectrumFftSize);
  for (int k = 0; k < spectrumSize; ++k) {
    const std::complex<float>& x = bins[k + 1];
    out[k] = std::sqrt(x.real() * x.real() + x.imag() * x.imag());
  }
}

const SpectrumFftApi spectrumFftEigen = {"Eigen FFT", eigenMagnitudes};
