// The song's synthesizer: small DSP building blocks, all float, all deterministic.
//
// Oscillators are band-limited with polyBLEP; filters are state-variable (trapezoidal, stable at
// any cutoff); effects keep their own buffers. The caller flushes denormals (see
// synthFlushDenormals) so that long decays do not slow the song down.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

constexpr float synthRate = 44100.0f;

// Sets flush-to-zero and denormals-are-zero for the calling thread (SSE control word).
void synthFlushDenormals();

float midiToHz(float note);

// The voices run these once per sample: they live here so the compiler can inline them.
constexpr int synthSineTableSize = 4096;
extern const float* const synthSineTable;  // synthSineTableSize + 1 entries, one full cycle

// sin(2π·phase), phase in cycles (any value), from the table with linear interpolation.
inline float fastSin(float phase01) {
  float p = phase01 - std::floor(phase01);
  float x = p * synthSineTableSize;
  int i = static_cast<int>(x);
  float f = x - static_cast<float>(i);
  return synthSineTable[i] + (synthSineTable[i + 1] - synthSineTable[i]) * f;
}

// Smooth saturation: a rational tanh, slope 1 at 0, ±1 beyond ±3.
inline float softClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

inline float polyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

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
  float saw(float inc) {
    float v = 2.0f * phase - 1.0f - polyBlep(phase, inc);
    phase += inc;
    if (phase >= 1.0f) phase -= 1.0f;
    return v;
  }
  float pulse(float inc, float width) {
    float v = phase < width ? 1.0f : -1.0f;
    v += polyBlep(phase, inc);
    float t2 = phase - width;
    if (t2 < 0.0f) t2 += 1.0f;
    v -= polyBlep(t2, inc);
    phase += inc;
    if (phase >= 1.0f) phase -= 1.0f;
    return v;
  }
  float sine(float inc) {
    float v = fastSin(phase);
    phase += inc;
    if (phase >= 1.0f) phase -= 1.0f;
    return v;
  }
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
  void process(float x) {
    float v3 = x - ic2;
    float v1 = a1 * ic1 + a2 * v3;
    float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    low = v2;
    band = v1;
    high = x - k * v1 - v2;
  }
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
