// The spectrum of the output at a position: a pure function of the decoded song.
//
// The 1024 mono samples ((L + R) / 2) that end at `endFrame` (frames before the start count as
// silence), a Hann window, a real FFT, and out[k] = |X[k + 1]| / (8 * 1024) for k = 0..511.
// The DC term is left out: it flickers with the phase of the bass.
//
// The FFT is a library's: kissfft on Linux, Eigen's FFT module (header-only) on Windows. Both
// give the same values to float rounding; the window, the bins and the scaling are shared.
#pragma once
#include <cstdint>

constexpr int spectrumSize = 512;
constexpr int spectrumFftSize = 1024;

// One FFT library: the magnitudes |X[k]| for k = 1..512 of 1024 real inputs, computed as
// sqrt(re * re + im * im) in single precision. No allocation after the first call.
struct SpectrumFftApi {
  const char* name;
  void (*magnitudes)(const float in[spectrumFftSize], float out[spectrumSize]);
};
extern const SpectrumFftApi spectrumFftKiss;   // Linux (libkissfft)
extern const SpectrumFftApi spectrumFftEigen;  // Windows (Eigen's FFT)

// `stereo` holds `frameCount` interleaved 16-bit frames (L, R). This build's FFT.
void vornComputeSpectrum(const int16_t* stereo, int64_t frameCount, int64_t endFrame,
                         float out[spectrumSize]);
void vornComputeSpectrumWith(const SpectrumFftApi& fft, const int16_t* stereo,
                             int64_t frameCount, int64_t endFrame, float out[spectrumSize]);
