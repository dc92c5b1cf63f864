#include "production/scalars.h"

#include <algorithm>
#include <cmath>

#include "music/spectrum.h"

namespace {

const double pi = 3.14159265358979323846;

// The fractional part through the floating-point remainder; every argument here is >= 0.
double frac(double x) { return std::fmod(x, 1.0); }

}  // namespace

// ---- timeline scalars --------------------------------------------------------------------

float bassLevel(const float* spectrum) {
  float raw = 128.0f * spectrum[0] + spectrum[1] + 0.5f * spectrum[2] - spectrum[3];
  if (raw > 1.5f) raw = raw / 2.0f;
  if (raw > 1.75f) raw = raw / 2.5f;
  if (raw < 0.0f) raw = 0.3f;
  return raw;
}

float phraseCurve(float t) {
  double p = frac(t * 0.125) * frac(t * 0.25);
  return static_cast<float>(p * p * p);
}

float beatPulse(float t) {
  double b = frac(t * 16.0);  // position inside the current beat
  double swell = 0.35 + 0.35 * std::sin((t - 16.0) * pi);
  // First matching row wins: the windows are tested in this order on purpose, so t = 17.75
  // belongs to the ramp and not to the swell before it.
  if (t < 4.0) return static_cast<float>(1.0 - b + (double)t * t / 64.0);
  if (t >= 7.75 && t < 8.0) return static_cast<float>(swell);
  if (t >= 15.75 && t < 17.75) return static_cast<float>(swell);
  if (t >= 23.75 && t < 24.0) return static_cast<float>(swell);
  if (t >= 32.0) return static_cast<float>(swell);
  if (t >= 17.75 && t < 18.0) return static_cast<float>(6.0 * (t - 17.75) * (1.0 - b));
  return static_cast<float>(1.0 - 0.5 * b);
}

float sceneTime(float t, float beatPulse, float phraseCurve) {
  return static_cast<float>(t + 0.2 * beatPulse * beatPulse * phraseCurve);
}

float kick(float beatPulse) { return static_cast<float>(1.5 * beatPulse * beatPulse); }

float jitter(float t, float phraseCurve) {
  double s = (static_cast<long long>(t * 64.0) % 2 == 0) ? 1.0 : -1.0;
  double f = frac(t / 16.0);
  return static_cast<float>(1.0 - s * (f * f + phraseCurve));
}

// ---- layer arguments ---------------------------------------------------------------------

float layer4Red(float t) {
  return static_cast<float>(0.35 + 0.3 * (static_cast<long long>(t * 8.0) % 2));
}

float layer4Blue(float t) {
  return static_cast<float>(0.35 + 0.3 * (static_cast<long long>(t * 8.0 + 1.0) % 2));
}

// Shared fade of layers 6 and 7: 1 - (t/32)^2, negative after pattern 32 (the additive blend
// then adds nothing, which is what the song's end wants).
static double lateFade(float t) {
  double q = t / 32.0;
  return 1.0 - q * q;
}

float layer6Alpha(float t, float bassLevel) {
  return static_cast<float>(0.75 * bassLevel * (0.5 + 0.5 * std::sin(4.0 * pi * t)) *
                            lateFade(t));
}

float layer7Alpha(float t, float bassLevel) {
  return static_cast<float>(0.75 * bassLevel * (0.5 + 0.5 * std::cos(4.0 * pi * t)) *
                            lateFade(t));
}

bool spiralWindow(float t) { return (t >= 12.0f && t < 16.0f) || (t >= 20.0f && t < 30.0f); }

float spiralAlpha(float t) {
  double f = 1.0 - frac(t * 8.0 + 0.5);
  double flash = 3.0 * (f * f - 0.5);
  if (flash < 0.0) flash = 0.0;
  if (flash > 1.5) flash = 1.5;
  double q = t / 32.0;
  return static_cast<float>(flash - q * q);
}

bool slideWindow(float t) { return static_cast<long long>(t * 2.0) % 8 == 4; }

int slideIndex(float t) { return static_cast<int>(std::fmod(t * 16.0, 6.0)); }

float slideAlpha(float t) {
  return static_cast<float>(0.75 * (1.0 - frac(t * 16.0)) * (1.0 - frac(t * 2.0)));
}

float greenCopyAlpha(float t) {
  double q = t / 32.0;
  return static_cast<float>(q * q);
}

bool titleWindow(float t) { return t >= 1.0f && t < 3.0f; }

float titleAlpha(float t) {
  double u = t - 1.0;
  return static_cast<float>(u <= 1.0 ? u : 2.0 - u);
}

// ---- tunnel scene ------------------------------------------------------------------------

void tunnelCamera(Camera* camera, float a, float t) {
  camera->eye = vornVec3(static_cast<float>(0.02 * std::sin(pi * a / 2.0)),
                         static_cast<float>(-0.02 * std::cos(pi * a / 4.0)),
                         static_cast<float>(30.0 + 0.02 * std::cos(pi * a / 2.0)));
  camera->target = vornVec3(0.0f, 0.0f, -10.0f);
  camera->nearDistance = 0.03f;
  camera->farDistance = 500.0f;
  double f = frac(t / 12.0);
  camera->fov = static_cast<float>(75.0 + 90.0 * f * f);
  camera->roll = 45.0f;
}

float beatShade(float a) {
  double f = 1.0 - frac(a * 16.0);
  return static_cast<float>(2.25 * (0.25 - 0.0625 * f * f));
}

bool particleWindow(float t) {
  // 16.025 is compared as a double: the float nearest it would move the edge.
  return (t >= 4.0f && t < 8.0f) || (t >= 12.0f && static_cast<double>(t) < 16.025) ||
         (t >= 20.0f && t <= 32.0f);
}

// ---- particle cloud ----------------------------------------------------------------------

CloudPhase cloudPhase(float a) {
  double s = frac(a / 4.0) - 0.015625;
  CloudPhase phase;
  if (s < 0.0) {
    phase.s = 0.0f;
    phase.w = 0.0f;
  } else {
    phase.s = static_cast<float>(s);
    phase.w = static_cast<float>(2.0 * (1.0 - std::sin(4.0 * s * s * s)));
  }
  double rest = 1.0 - phase.s;
  double rest2 = rest * rest;
  phase.e6 = static_cast<float>(1.0 - rest2 * rest2 * rest2);
  return phase;
}

void computeParticleCloud(float a, Vec3* positions, float* sizes, Vec3* colours) {
  const CloudPhase phase = cloudPhase(a);
  const double s = phase.s, w = phase.w, e6 = phase.e6;
  // The colour array read as one flat list: particle n's "c" is the grey of particle n / 3,
  // already written because n / 3 <= n. The lattice order below must stay as it is.
  // The cloud reads its colour array as one flat list of floats: that needs packed triples.
  static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 must be three packed floats");
  const float* flat = &colours[0].x;
  float carryDx = 0.0f;
  int n = 0;
  for (int X = -10; X < particleGrid - 10; ++X) {
    for (int Y = -10; Y < particleGrid - 10; ++Y) {
      for (int Z = -10; Z < particleGrid - 10; ++Z, ++n) {
        float grey = static_cast<float>(0.7 + 0.3 * std::sin(0.2103 * n) + 0.35 * s);
        colours[n] = vornVec3(grey, grey, grey);
        float m = static_cast<float>(2.0 * (0.55 + 0.45 * std::sin(0.321237 * n)));
        sizes[n] = static_cast<float>(m * (0.75 + 0.1 * e6 + 0.3 * s + 0.2 * w));
        float c = flat[n];
        float k = static_cast<float>(0.5 * (2.0 - m + c));
        Vec3 p = vornVec3(static_cast<float>(3.0 * std::cos(0.1321 * n) + 0.125 * X + 0.1 * w),
                          static_cast<float>(3.0 * std::sin(0.1543 * n) + 0.125 * Y + 0.1 * w),
                          static_cast<float>(0.125 * Z - 3.0 * std::cos(0.1427 * n) + 0.1 * w));
        int zz = Z + 10;
        double c2 = static_cast<double>(c) * c;
        float T = static_cast<float>(0.5 * e6 * (Y + 10) * carryDx + 3.0 * e6 * (0.2 * zz + s) +
                                     1.5);
        float Q = static_cast<float>(T * (c2 * c2) + 2.0 * s);
        double depth = zz / static_cast<double>(particleGrid);
        float dx = static_cast<float>(22.0 * e6 * p.x * depth * (c2 * c) * k);
        float dy = static_cast<float>(22.0 * e6 * p.y * depth * (c2 * c) * k);
        double q3 = static_cast<double>(Q) * Q * Q;
        positions[n] = vornVec3(p.x + dx, p.y + dy, static_cast<float>(p.z + q3));
        carryDx = dx;
      }
    }
  }
}

// ---- fewer flashes -----------------------------------------------------------------------

namespace {
// One beat at 130 beats a minute in frames of 44100 Hz, and the step between the taps.
constexpr int64_t beatFrames = 44100 * 60 / 130;  // 20353
constexpr int64_t tapStep = beatFrames / gentleBassTaps;
// The first tap's spectrum ends half a beat before the frame; the taps' centres then sit
// symmetric about it (each spectrum's window ends where its 1024 samples end).
constexpr int64_t firstTapEnd = -(tapStep * (gentleBassTaps - 1)) / 2 + spectrumFftSize / 2;
}  // namespace

void gentleBassSpan(int64_t* first, int64_t* count) {
  *first = firstTapEnd - spectrumFftSize;
  *count = tapStep * (gentleBassTaps - 1) + spectrumFftSize;
}

float gentleBassLevel(const int16_t* stereo, int64_t frameCount, int64_t frame) {
  float values[spectrumSize];
  double sum = 0.0;
  for (int k = 0; k < gentleBassTaps; ++k) {
    vornComputeSpectrum(stereo, frameCount, frame + firstTapEnd + k * tapStep, values);
    const double level = bassLevel(values);
    sum += level * level;
  }
  return static_cast<float>(std::sqrt(sum / gentleBassTaps));
}

float gentleSpiralAlpha(float t) { return std::min(spiralAlpha(t), gentleSpiralCap); }
float gentleSlideAlpha(float t) { return std::min(slideAlpha(t), gentleSlideCap); }

float gentleJitter(float t, float phraseCurve) {
  const double q = t * 64.0;
  const double s = (static_cast<long long>(q) % 2 == 0) ? 1.0 : -1.0;
  const double u = frac(q) / gentleJitterEase;  // through the ease: 0 .. 1, then beyond
  double side = s;
  if (u < 1.0) side = s * (2.0 * u * u * (3.0 - 2.0 * u) - 1.0);  // from -s to s
  double f = frac(t / 16.0);
  return static_cast<float>(1.0 - side * (f * f + phraseCurve));
}

float gentleKick(float beatPulse) {
  const double p = 0.75 + 0.25 * beatPulse;
  return static_cast<float>(0.994 * p * p);
}

float gentleCubeFade(float centreDistance, float halfExtent) {
  const double nearest = static_cast<double>(centreDistance) - halfExtent;
  if (!(nearest > 0.0)) return 0.0f;
  return static_cast<float>(std::min(1.0, nearest / gentleCubeDistance));
}

float gentleSpriteFade(float size, float distance, float tanHalfFov) {
  if (!(distance > 0.0f)) return 0.0f;
  const double cover = 2.0 * size / (2.0 * distance * tanHalfFov);
  if (!(cover > gentleSpriteCover)) return 1.0f;
  const double r = gentleSpriteCover / cover;
  return static_cast<float>(r * r);
}
