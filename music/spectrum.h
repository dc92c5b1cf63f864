// The spectrum of the output at a position: a pure function of the decoded song.
//
// The 1024 mono samples ((L + R) / 2) that end at `endFrame` (frames before the start count as
// silence), a Hann window, a real FFT, and out[k] = |X[k + 1]| / (8 * 1024) for k = 0..511.
// The DC term is left out: it flickers with the phase of the bass.
#pragma once
#include <cstdint>

constexpr int spectrumSize = 512;

// `stereo` holds `frameCount` interleaved 16-bit frames (L, R).
void vornComputeSpectrum(const int16_t* stereo, int64_t frameCount, int64_t endFrame,
                         float out[spectrumSize]);
