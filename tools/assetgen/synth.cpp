/*
 * Building blocks for rendering audio: oscillator and envelope helpers, a filter's coefficients,
 * two feedback effects, a limiter and a loudness meter. The effects run one stereo sample per
 * process call and keep their ring buffers and positions between calls, so init must size the
 * buffers first. The limiter and the meter instead take a whole interleaved buffer; the limiter
 * rewrites it in place, the meter only reads it.
 */
#include "synth.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <deque>

// Sets flush-to-zero (0x8000) and denormals-are-zero (0x0040), so decaying feedback tails don't
// slow down on denormal floats. The register belongs to the calling thread, so each rendering
// thread needs its own call.
void synthFlushDenormals() { _mm_setcsr(_mm_getcsr() | 0x8040); }

float midiToHz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

namespace {
struct SineTable {
  // The extra last entry closes the period, so interpolating between v[i] and v[i + 1] needs no
  // wrap.
  float v[synthSineTableSize + 1];
  SineTable() {
    for (int i = 0; i <= synthSineTableSize; ++i)
      v[i] = static_cast<float>(std::sin(6.283185307179586 * i / synthSineTableSize));
  }
};
const SineTable sineTable;
}  // namespace

// The table is filled during dynamic initialisation, so static initialisers in other source files
// must not rely on its values.
const float* const synthSineTable = sineTable.v;

// Decay and release are time constants, not durations: after one of them about 37 % of the
// distance remains. Release starts from the level reached at the gate, so with attack 0.1 and gate
// 0.05 it falls from 0.5 without a jump.
float adsrLevel(const Adsr& a, float t, float gate) {
  auto held = [&](float tt) {
    if (tt < a.attack) return tt / a.attack;
    float d = tt - a.attack;
    return a.sustain + (1.0f - a.sustain) * std::exp(-d / a.decay);
  };
  if (t < gate) return held(t);
  float level = held(gate);
  return level * std::exp(-(t - gate) / a.release);
}

void Svf::set(float cutoffHz, float q) {
  // The tangent below grows without bound towards half the sample rate, hence the cap.
  float fc = std::min(cutoffHz, synthRate * 0.45f);
  g = std::tan(3.14159265f * fc / synthRate);
  k = 1.0f / q;
  a1 = 1.0f / (1.0f + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
}

void StereoDelay::init(int samplesL, int samplesR, float fb, float dampCoef) {
  lenL = samplesL;
  lenR = samplesR;
  // Both sides share one write position, so both buffers get the longer length plus one. With
  // lengths 3 and 5, n is 6; at pos 1 the left side reads slot 4, written three calls earlier.
  int n = std::max(samplesL, samplesR) + 1;
  bufL.assign(n, 0.0f);
  bufR.assign(n, 0.0f);
  feedback = fb;
  damp = dampCoef;
  pos = 0;
}

void StereoDelay::process(float inL, float inR, float* outL, float* outR) {
  int n = static_cast<int>(bufL.size());
  int rl = pos - lenL;
  if (rl < 0) rl += n;
  int rr = pos - lenR;
  if (rr < 0) rr += n;
  float dl = bufL[rl], dr = bufR[rr];
  // Here a smaller damp makes the repeats duller, the opposite of the reverb's damp.
  lpL += damp * (dl - lpL);
  lpR += damp * (dr - lpR);
  // Ping-pong: each side feeds the other.
  bufL[pos] = inL + feedback * lpR;
  bufR[pos] = inR + feedback * lpL;
  if (++pos >= n) pos = 0;
  *outL = dl;
  *outR = dr;
}

void Reverb::init(float roomSize, float damping, int preDelaySamples) {
  static const int combTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int apTuning[4] = {556, 441, 341, 225};
  const int spread = 23;
  for (int i = 0; i < 8; ++i) {
    combL[i].buf.assign(combTuning[i], 0.0f);
    // The right side's slightly longer lines decorrelate the two channels, although both are fed
    // the same mono signal.
    combR[i].buf.assign(combTuning[i] + spread, 0.0f);
  }
  for (int i = 0; i < 4; ++i) {
    apL[i].buf.assign(apTuning[i], 0.0f);
    apR[i].buf.assign(apTuning[i] + spread, 0.0f);
  }
  feedback = roomSize;
  damp = damping;
  // At least one slot, so that process can always index the buffer.
  pre.assign(std::max(1, preDelaySamples), 0.0f);
  prePos = 0;
  inputHp.set(220.0f, 0.7071f);
}

void Reverb::process(float inL, float inR, float* outL, float* outR) {
  float mono = (inL + inR) * 0.5f;
  inputHp.process(mono);
  float x = pre[prePos];
  pre[prePos] = inputHp.high;
  if (++prePos >= static_cast<int>(pre.size())) prePos = 0;
  x *= 0.03f;
  float l = 0.0f, r = 0.0f;
  for (int i = 0; i < 8; ++i) {
    Comb& c = combL[i];
    float y = c.buf[c.pos];
    // A one-pole low-pass inside the loop makes high frequencies die away faster. Its gain at DC
    // is 1, so feedback must stay below 1 for the tail to decay.
    c.store = y * (1.0f - damp) + c.store * damp;
    c.buf[c.pos] = x + c.store * feedback;
    if (++c.pos >= static_cast<int>(c.buf.size())) c.pos = 0;
    l += y;
    Comb& d = combR[i];
    float z = d.buf[d.pos];
    d.store = z * (1.0f - damp) + d.store * damp;
    d.buf[d.pos] = x + d.store * feedback;
    if (++d.pos >= static_cast<int>(d.buf.size())) d.pos = 0;
    r += z;
  }
  for (int i = 0; i < 4; ++i) {
    AllPass& a = apL[i];
    float b = a.buf[a.pos];
    // Store before replacing l: the all-pass line needs the stage's input, not its output.
    a.buf[a.pos] = l + b * 0.5f;
    if (++a.pos >= static_cast<int>(a.buf.size())) a.pos = 0;
    l = b - l;
    AllPass& c = apR[i];
    float e = c.buf[c.pos];
    c.buf[c.pos] = r + e * 0.5f;
    if (++c.pos >= static_cast<int>(c.buf.size())) c.pos = 0;
    r = e - r;
  }
  *outL = l;
  *outR = r;
}

void limitStereo(std::vector<float>* interleaved, float ceiling, int lookahead, float release) {
  std::vector<float>& s = *interleaved;
  const size_t frames = s.size() / 2;
  // Gain each frame needs on its own.
  std::vector<float> need(frames);
  for (size_t i = 0; i < frames; ++i) {
    float p = std::max(std::fabs(s[2 * i]), std::fabs(s[2 * i + 1]));
    need[i] = p > ceiling ? ceiling / p : 1.0f;
  }
  // The smallest need within the next `lookahead` frames (a monotonic deque: O(n)).
  std::vector<float> gmin(frames);
  std::deque<size_t> q;
  size_t next = 0;
  for (size_t i = 0; i < frames; ++i) {
    size_t last = std::min(frames - 1, i + lookahead);
    for (; next <= last; ++next) {
      while (!q.empty() && need[q.back()] >= need[next]) q.pop_back();
      // The deque holds frame indices with needs rising from front to back, so the front is the
      // window's minimum. Frame `last` has just been pushed or is still at the back, so the deque
      // can't run empty below.
      q.push_back(next);
    }
    while (q.front() < i) q.pop_front();
    gmin[i] = need[q.front()];
  }
  // Release: the gain rises back slowly, never above what is needed.
  const float rel = 1.0f - std::exp(-1.0f / (release * synthRate));
  float g = 1.0f;
  for (size_t i = 0; i < frames; ++i) {
    g += (1.0f - g) * rel;
    // Falls are immediate and only the rise is gradual; the averaging below turns each fall into a
    // ramp.
    if (gmin[i] < g) g = gmin[i];
    gmin[i] = g;
  }
  // Smooth the falls with a moving average over the look-ahead: every frame averaged into the
  // gain of a peak saw that peak in its window, so the average never exceeds the peak's need.
  const int L = lookahead + 1;
  // Kept in double because this running sum is updated once per frame and would gather rounding
  // error in float.
  double acc = 0.0;
  std::vector<float> win(L, 1.0f);
  for (int k = 0; k < L; ++k) acc += 1.0;
  for (size_t i = 0; i < frames; ++i) {
    // Slot i % L holds the value from L frames ago, which leaves the window as the new one enters.
    // The window starts filled with 1, matching acc = L.
    acc += gmin[i] - win[i % L];
    win[i % L] = gmin[i];
    float gain = static_cast<float>(acc / L);
    s[2 * i] *= gain;
    s[2 * i + 1] *= gain;
  }
  // A float rounding guard: nothing may exceed the ceiling.
  for (float& v : s) v = std::clamp(v, -ceiling, ceiling);
}

namespace {
struct Biquad {
  double b0, b1, b2, a1, a2;
  double z1 = 0.0, z2 = 0.0;
  double process(double x) {
    double y = b0 * x + z1;
    // z1 must be updated before z2, since it needs the previous z2.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};
}  // namespace

double integratedLoudness(const std::vector<float>& s, float rate) {
  // K-weighting: the shelf and the high-pass of BS.1770, re-derived for the sample rate.
  auto shelf = [&]() {
    double f0 = 1681.974450955533, G = 3.999843853973347, Q = 0.7071752369554196;
    double K = std::tan(M_PI * f0 / rate), Vh = std::pow(10.0, G / 20.0), Vb = std::pow(Vh, 0.4996667741545416);
    double a0 = 1.0 + K / Q + K * K;
    return Biquad{(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                  2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
  };
  auto highpass = [&]() {
    double f0 = 38.13547087602444, Q = 0.5003270373238773;
    double K = std::tan(M_PI * f0 / rate);
    double a0 = 1.0 + K / Q + K * K;
    // The numerator stays 1, -2, 1 without division by a0, as in the standard's own coefficients.
    return Biquad{1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
  };
  Biquad sl = shelf(), sr = shelf(), hl = highpass(), hr = highpass();
  const size_t frames = s.size() / 2;
  const size_t step = static_cast<size_t>(rate * 0.1);  // 100 ms: blocks of 4 steps overlap 75 %
  std::vector<double> stepPower;
  double acc = 0.0;
  size_t n = 0;
  for (size_t i = 0; i < frames; ++i) {
    double l = hl.process(sl.process(s[2 * i])), r = hr.process(sr.process(s[2 * i + 1]));
    acc += l * l + r * r;
    // At 44100 Hz a step is 4410 frames; an incomplete last step is dropped.
    if (++n == step) {
      stepPower.push_back(acc / step);
      acc = 0.0;
      n = 0;
    }
  }
  std::vector<double> blocks;
  for (size_t i = 0; i + 4 <= stepPower.size(); ++i)
    blocks.push_back((stepPower[i] + stepPower[i + 1] + stepPower[i + 2] + stepPower[i + 3]) / 4.0);
  auto lufs = [](double p) { return -0.691 + 10.0 * std::log10(p); };
  double sum = 0.0;
  int count = 0;
  for (double p : blocks)
    if (p > 0.0 && lufs(p) > -70.0) {
      sum += p;
      ++count;
    }
  // Also the result for input shorter than 400 ms, which yields no block.
  if (count == 0) return -70.0;
  // The mean is taken over powers, not decibels: a mean of -14 puts the gate at -24.
  double relGate = lufs(sum / count) - 10.0;
  sum = 0.0;
  count = 0;
  for (double p : blocks)
    if (p > 0.0 && lufs(p) > relGate) {
      sum += p;
      ++count;
    }
  return count ? lufs(sum / count) : -70.0;
}
