// The song's synthesizer: small DSP building blocks, all float, all deterministic.
//
// Oscillators are band-limited with polyBLEP; filters are state-variable (trapezoidal, stable at
// any cutoff); effects keep their own buffers. The caller flushes denormals (see
// synthFlushDenormals) so that long decays do not slow the song down.
#pragma once
#include <cstdint>
#include <vector>

constexpr float synthRate = 44100.0f;

// Sets flush-to-zero and denormals-are-zero for the calling thread (SSE control word).
void synthFlushDenormals();

float midiToHz(float note);
float fastSin(float phase01);     // sin(2π·phase), phase in cycles (any value), table based
float softClip(float x);          // smooth saturation, ±1 asymptotes, slope 1 at 0

// A white-noise source of our own (xorshift32), -1..1.
struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed = 0x9E3779B9u) : s(seed ? seed : 1u) {}
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(static_cast<int32_t>(s)) * (1.0f / 2147483648.0f);
  }
};

// Band-limited sawtooth and pulse: a phase in cycles plus a polyBLEP correction at each jump.
struct Osc {
  float phase = 0.0f;
  float saw(float inc);
  float pulse(float inc, float width);
  float sine(float inc);
};

// Attack (linear), decay (exponential towards sustain), release (exponential), in seconds.
struct Adsr {
  float attack, decay, sustain, release;
};
// The level at time t (seconds since the note began) of a note held for `gate` seconds.
float adsrLevel(const Adsr& a, float t, float gate);

// State-variable filter (Simper's trapezoidal form). Set the coefficients with set(), then call
// process per sample; the three outputs are kept.
struct Svf {
  float ic1 = 0.0f, ic2 = 0.0f;
  float g = 0.0f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
  float low = 0.0f, band = 0.0f, high = 0.0f;
  void set(float cutoffHz, float q);
  void process(float x);
};

// One-pole smoothing / DC blocking helpers.
struct OnePole {
  float z = 0.0f;
  float lowpass(float x, float coef) { return z += coef * (x - z); }
};

// Tempo-synced stereo echo: left and right taps of different lengths, cross-fed, with a
// low-pass in the feedback path so the repeats darken.
struct StereoDelay {
  std::vector<float> bufL, bufR;
  int lenL = 1, lenR = 1, pos = 0;
  float feedback = 0.4f, damp = 0.3f;
  float lpL = 0.0f, lpR = 0.0f;
  void init(int samplesL, int samplesR, float fb, float dampCoef);
  void process(float inL, float inR, float* outL, float* outR);
};

// A send reverb: eight damped combs and four all-passes per channel (the right channel's delays
// are spread), with a short pre-delay and a high-pass on the input to keep the low end dry.
struct Reverb {
  struct Comb {
    std::vector<float> buf;
    int pos = 0;
    float store = 0.0f;
  };
  struct AllPass {
    std::vector<float> buf;
    int pos = 0;
  };
  Comb combL[8], combR[8];
  AllPass apL[4], apR[4];
  std::vector<float> pre;
  int prePos = 0;
  float feedback = 0.84f, damp = 0.25f;
  Svf inputHp;
  void init(float roomSize, float damping, int preDelaySamples);
  void process(float inL, float inR, float* outL, float* outR);
};

// Second-order high-pass (Butterworth-like through the SVF) for the master's DC and rumble.
struct HighPass {
  Svf l, r;
  void init(float hz) {
    l.set(hz, 0.7071f);
    r.set(hz, 0.7071f);
  }
  void process(float* L, float* R) {
    l.process(*L);
    r.process(*R);
    *L = l.high;
    *R = r.high;
  }
};

// Look-ahead peak limiter over a whole interleaved stereo buffer: no sample leaves above
// `ceiling`; the gain falls within `lookahead` samples before a peak and recovers with `release`
// seconds. The output is delayed by nothing (the look-ahead is compensated).
void limitStereo(std::vector<float>* interleaved, float ceiling, int lookahead, float release);

// Integrated loudness (ITU-R BS.1770 K-weighting, 400 ms blocks, absolute and relative gates)
// of an interleaved stereo buffer, in LUFS.
double integratedLoudness(const std::vector<float>& interleaved, float rate);
