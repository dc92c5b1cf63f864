// The production's timeline, scene and cloud numbers at the positions where their values are
// known by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "music/spectrum.h"
#include "production/scalars.h"

TEST(ProductionScalars, BassLevelMappings) {
  struct Case {
    float raw, expected;
  } cases[] = {{1.5f, 1.5f}, {1.6f, 0.8f}, {3.5f, 1.75f}, {3.6f, 0.72f},
               {4.0f, 0.8f}, {-0.1f, 0.3f}, {-7.0f, 0.3f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    // The raw value through bin 1 alone: raw = 128*b0 + b1 + 0.5*b2 - b3.
    float bins[4] = {0.0f, c.raw, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(bassLevel(bins), c.expected) << "raw " << c.raw;
  }
  float mixed[4] = {0.01f, 0.2f, 0.4f, 0.1f};  // 1.28 + 0.2 + 0.2 - 0.1 = 1.58 -> 0.79
  EXPECT_FLOAT_EQ(bassLevel(mixed), 0.79f);
}

TEST(ProductionScalars, BeatPulseFirstMatchingRow) {
  struct Case {
    float t;
    double expected;
  } cases[] = {
      {4.0f, 1.0},                   // normal play, b = 0
      {17.75f, 0.0},                 // the ramp owns 17.75, not the swell
      {16.0f, 0.35},                 // swell at its midpoint
      {3.99f, 1.0 - 0.84 + 3.99 * 3.99 / 64.0},  // intro: 0.40875
      {0.0f, 1.0},
      {12.3f, 0.6},                  // b = 0.8
      {17.7f, 0.35 + 0.35 * std::sin(1.7 * M_PI)},
      {17.875f, 6.0 * 0.125 * 1.0},  // ramp, b = 0
      {7.8f, 0.35 + 0.35 * std::sin(-8.2 * M_PI)},
      {33.0f, 0.35 + 0.35 * std::sin(17.0 * M_PI)},
      {8.03125f, 0.75},              // b = 0.5 right after the first swell
  };
  for (const Case& c : cases) EXPECT_NEAR(beatPulse(c.t), c.expected, 2e-6) << "t " << c.t;
  EXPECT_NEAR(beatPulse(3.99f), 0.409, 0.0005);
}

TEST(ProductionScalars, FrameAt12_3) {
  const float t = 12.3f;
  float pulse = beatPulse(t);
  float phrase = phraseCurve(t);
  EXPECT_NEAR(pulse, 0.6f, 2e-6);
  EXPECT_NEAR(phrase, 0.0403125 * 0.0403125 * 0.0403125, 1e-9);  // about 0.0000655
  EXPECT_NEAR(sceneTime(t, pulse, phrase), 12.3000047, 1e-6);
  EXPECT_GT(sceneTime(t, pulse, phrase), t);
  EXPECT_NEAR(kick(pulse), 0.54, 1e-5);
  // trunc(64t) = 787 is odd: s = -1.
  EXPECT_NEAR(jitter(t, phrase), 1.0 + 0.76875 * 0.76875 + phrase, 2e-6);
  EXPECT_NEAR(jitter(t, phrase), 1.591, 0.0005);
  EXPECT_TRUE(spiralWindow(t));
  EXPECT_NEAR(spiralAlpha(t), -0.148, 0.0005);
  EXPECT_FALSE(slideWindow(t));
  EXPECT_NEAR(greenCopyAlpha(t), 0.148, 0.0005);
  EXPECT_TRUE(particleWindow(t));
  EXPECT_FALSE(titleWindow(t));
}

TEST(ProductionScalars, PhraseCurveAndJitter) {
  EXPECT_EQ(phraseCurve(0.0f), 0.0f);
  EXPECT_EQ(phraseCurve(4.0f), 0.0f);
  EXPECT_NEAR(phraseCurve(7.999f), 1.0, 0.002);
  EXPECT_NEAR(phraseCurve(3.999f), 0.125, 0.001);
  EXPECT_EQ(jitter(0.0f, 0.0f), 1.0f);
  // Even quarter beat: 1 - (frac(t/16)^2 + c); odd: 1 + (...).
  EXPECT_NEAR(jitter(8.0f, phraseCurve(8.0f)), 1.0 - 0.25, 1e-6);
  EXPECT_NEAR(jitter(8.0f + 1.0f / 64.0f, 0.0f), 1.0 + std::pow((8.0 + 1.0 / 64) / 16, 2), 1e-6);
}

TEST(ProductionScalars, LayerWindowsAndAlphas) {
  // Slides: [2, 2.5), [6, 6.5), ...; slide b3 (index 2) at 2.0 with alpha 0.75.
  EXPECT_TRUE(slideWindow(2.0f));
  EXPECT_EQ(slideIndex(2.0f), 2);
  EXPECT_FLOAT_EQ(slideAlpha(2.0f), 0.75f);
  EXPECT_EQ(slideIndex(2.25f), 0);
  EXPECT_FALSE(slideWindow(2.5f));
  EXPECT_FALSE(slideWindow(1.99f));
  EXPECT_TRUE(slideWindow(6.2f));
  EXPECT_TRUE(slideWindow(10.0f));
  EXPECT_FALSE(slideWindow(4.0f));
  // Title: [1, 3), alpha 0.5 at 1.5 and 2.5.
  EXPECT_FLOAT_EQ(titleAlpha(1.5f), 0.5f);
  EXPECT_FLOAT_EQ(titleAlpha(2.5f), 0.5f);
  EXPECT_FLOAT_EQ(titleAlpha(2.0f), 1.0f);
  EXPECT_TRUE(titleWindow(1.0f));
  EXPECT_FALSE(titleWindow(3.0f));
  EXPECT_FALSE(titleWindow(0.99f));
  // Spiral: open at 12 and 20 with a negative alpha there, bright an eighth beat later.
  for (float t : {12.0f, 20.0f}) {
    EXPECT_TRUE(spiralWindow(t));
    EXPECT_LT(spiralAlpha(t), 0.0f);
    EXPECT_GT(spiralAlpha(t + 0.0625f), 1.0f);
  }
  EXPECT_NEAR(spiralAlpha(12.0625f), 1.5 - std::pow(12.0625 / 32, 2), 1e-6);
  EXPECT_FALSE(spiralWindow(16.0f));
  EXPECT_FALSE(spiralWindow(30.0f));
  EXPECT_FALSE(spiralWindow(11.99f));
  // Layer 4 swaps red and blue every two beats.
  EXPECT_FLOAT_EQ(layer4Red(0.0f), 0.35f);
  EXPECT_FLOAT_EQ(layer4Blue(0.0f), 0.65f);
  EXPECT_FLOAT_EQ(layer4Red(0.125f), 0.65f);
  EXPECT_FLOAT_EQ(layer4Blue(0.125f), 0.35f);
  // Layers 6 and 7 in quadrature, gone (negative) after 32.
  EXPECT_NEAR(layer6Alpha(0.0f, 1.0f), 0.375, 1e-6);
  EXPECT_NEAR(layer7Alpha(0.0f, 1.0f), 0.75, 1e-6);
  EXPECT_NEAR(layer6Alpha(16.125f, 1.0f), 0.75 * (1 - std::pow(16.125 / 32, 2)), 1e-6);
  EXPECT_LT(layer7Alpha(33.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(greenCopyAlpha(16.0f), 0.25f);
}

TEST(ProductionScalars, TunnelCamera) {
  Camera camera{};
  tunnelCamera(&camera, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(camera.eye.x, 0.0f);
  EXPECT_FLOAT_EQ(camera.eye.y, -0.02f);
  EXPECT_FLOAT_EQ(camera.eye.z, 30.02f);
  EXPECT_FLOAT_EQ(camera.target.z, -10.0f);
  EXPECT_FLOAT_EQ(camera.fov, 75.0f);
  EXPECT_FLOAT_EQ(camera.roll, 45.0f);
  EXPECT_FLOAT_EQ(camera.nearDistance, 0.03f);
  EXPECT_FLOAT_EQ(camera.farDistance, 500.0f);
  tunnelCamera(&camera, 11.999f, 11.999f);
  EXPECT_LT(camera.fov, 165.0f);
  EXPECT_GT(camera.fov, 164.9f);
  tunnelCamera(&camera, 12.0f, 12.0f);
  EXPECT_FLOAT_EQ(camera.fov, 75.0f);
  tunnelCamera(&camera, 1.0f, 6.0f);  // eye (0.02, -0.02 cos(pi/4), 30)
  EXPECT_FLOAT_EQ(camera.eye.x, 0.02f);
  EXPECT_NEAR(camera.eye.y, -0.02 * std::sqrt(0.5), 1e-8);
  EXPECT_NEAR(camera.eye.z, 30.0, 1e-5);
  EXPECT_FLOAT_EQ(camera.fov, 75.0f + 90.0f * 0.25f);
  EXPECT_FLOAT_EQ(beatShade(0.0f), 0.421875f);
  EXPECT_NEAR(beatShade(0.0624999f), 0.5625, 1e-5);
}

TEST(ProductionScalars, ParticleWindow) {
  for (float t : {4.0f, 12.0f, 16.02f, 20.0f, 32.0f, 7.99f}) EXPECT_TRUE(particleWindow(t)) << t;
  for (float t : {8.0f, 16.03f, 32.001f, 3.99f, 11.99f, 19.99f}) EXPECT_FALSE(particleWindow(t)) << t;
  // The edge is compared in double: the float nearest 16.025 lies just below it and is inside
  // (a float comparison would shut it out), the next float up is outside.
  EXPECT_LT(static_cast<double>(16.025f), 16.025);
  EXPECT_TRUE(particleWindow(16.025f));
  EXPECT_FALSE(particleWindow(std::nextafter(16.025f, 17.0f)));
}

class ParticleCloud : public ::testing::Test {
 protected:
  std::vector<Vec3> positions = std::vector<Vec3>(particleCount);
  std::vector<float> sizes = std::vector<float>(particleCount);
  std::vector<Vec3> colours = std::vector<Vec3>(particleCount);
  void compute(float a) { computeParticleCloud(a, positions.data(), sizes.data(), colours.data()); }
  static double m(int n) { return 2.0 * (0.55 + 0.45 * std::sin(0.321237 * n)); }
  static double grey(int n, double s) { return 0.7 + 0.3 * std::sin(0.2103 * n) + 0.35 * s; }
  // Base position of particle n (lattice order: X outer, Y, Z inner) with wobble w.
  static Vec3 base(int n, double w) {
    int X = n / 400 - 10, Y = n / 20 % 20 - 10, Z = n % 20 - 10;
    return vornVec3(static_cast<float>(3 * std::cos(0.1321 * n) + 0.125 * X + 0.1 * w),
                    static_cast<float>(3 * std::sin(0.1543 * n) + 0.125 * Y + 0.1 * w),
                    static_cast<float>(0.125 * Z - 3 * std::cos(0.1427 * n) + 0.1 * w));
  }
};

TEST_F(ParticleCloud, PhaseScalars) {
  CloudPhase p = cloudPhase(0.0f);
  EXPECT_EQ(p.s, 0.0f);
  EXPECT_EQ(p.w, 0.0f);
  EXPECT_EQ(p.e6, 0.0f);
  p = cloudPhase(0.0625f);
  EXPECT_EQ(p.s, 0.0f);
  EXPECT_EQ(p.w, 2.0f);
  EXPECT_EQ(p.e6, 0.0f);
  p = cloudPhase(2.0625f);  // s = 0.5
  EXPECT_FLOAT_EQ(p.s, 0.5f);
  EXPECT_FLOAT_EQ(p.w, static_cast<float>(2 * (1 - std::sin(0.5))));
  EXPECT_FLOAT_EQ(p.e6, 1.0f - 1.0f / 64.0f);
}

TEST_F(ParticleCloud, ParticleZeroAtStart) {
  compute(0.0f);
  EXPECT_FLOAT_EQ(colours[0].x, 0.7f);
  EXPECT_FLOAT_EQ(colours[0].y, 0.7f);
  EXPECT_FLOAT_EQ(colours[0].z, 0.7f);
  EXPECT_FLOAT_EQ(sizes[0], 0.825f);  // m = 1.1
  // P = (3 - 1.25, -1.25, -1.25 - 3), z lifted by (1.5 c^4)^3 with c = 0.7.
  double q = 1.5 * std::pow(0.7, 4);
  EXPECT_FLOAT_EQ(positions[0].x, 1.75f);
  EXPECT_FLOAT_EQ(positions[0].y, -1.25f);
  EXPECT_NEAR(positions[0].z, -4.25 + q * q * q, 1e-6);
}

TEST_F(ParticleCloud, AtStartEveryParticleSitsOnItsBase) {
  compute(0.0f);
  for (int n = 0; n < particleCount; n += 37) {
    double c = grey(n / 3, 0.0);  // the flat colour lookup
    double q = 1.5 * std::pow(c, 4);
    Vec3 p = base(n, 0.0);
    ASSERT_FLOAT_EQ(positions[n].x, p.x) << n;
    ASSERT_FLOAT_EQ(positions[n].y, p.y) << n;
    ASSERT_NEAR(positions[n].z, p.z + q * q * q, 2e-5) << n;
    ASSERT_NEAR(sizes[n], m(n) * 0.75, 1e-6) << n;
    ASSERT_NEAR(colours[n].x, grey(n, 0.0), 1e-6) << n;
  }
}

TEST_F(ParticleCloud, PauseEndShiftsEveryBase) {
  compute(0.0f);
  std::vector<Vec3> before = positions;
  std::vector<float> sizesBefore = sizes;
  compute(0.0625f);  // w = 2, e6 = 0: base + (0.2, 0.2, 0.2), sizes m * 1.15
  for (int n = 0; n < particleCount; ++n) {
    ASSERT_NEAR(positions[n].x - before[n].x, 0.2, 2e-6) << n;
    ASSERT_NEAR(positions[n].y - before[n].y, 0.2, 2e-6) << n;
    ASSERT_NEAR(positions[n].z - before[n].z, 0.2, 2e-5) << n;
    ASSERT_NEAR(sizes[n], sizesBefore[n] / 0.75 * 1.15, 2e-6) << n;
  }
}

TEST_F(ParticleCloud, CarryAndColourLookupFollowLatticeOrder) {
  // Mid-cycle everything is in play: e6, s' and w, the running dx and the flat colour lookup.
  const float a = 1.3f;
  compute(a);
  CloudPhase ph = cloudPhase(a);
  const double s = ph.s, w = ph.w, e6 = ph.e6;
  // Recompute a run of particles that crosses a Z row and a Y row boundary by hand.
  float carry = 0.0f;
  for (int n = 0; n < 460; ++n) {
    int Y = n / 20 % 20 - 10, zz = n % 20;
    float mn = static_cast<float>(m(n));
    float c = static_cast<float>(grey(n / 3, s));
    float k = static_cast<float>(0.5 * (2 - mn + c));
    Vec3 p = base(n, w);
    double c4 = std::pow(static_cast<double>(c), 4), c3 = std::pow(static_cast<double>(c), 3);
    float T = static_cast<float>(0.5 * e6 * (Y + 10) * carry + 3 * e6 * (0.2 * zz + s) + 1.5);
    float Q = static_cast<float>(T * c4 + 2 * s);
    float dx = static_cast<float>(22 * e6 * p.x * (zz / 20.0) * c3 * k);
    float dy = static_cast<float>(22 * e6 * p.y * (zz / 20.0) * c3 * k);
    ASSERT_NEAR(positions[n].x, p.x + dx, 1e-5 + 4e-7 * std::fabs(dx)) << n;
    ASSERT_NEAR(positions[n].y, p.y + dy, 1e-5 + 4e-7 * std::fabs(dy)) << n;
    ASSERT_NEAR(positions[n].z, p.z + std::pow(static_cast<double>(Q), 3),
                1e-4 * std::max(1.0, std::fabs(static_cast<double>(positions[n].z))))
        << n;
    carry = dx;
  }
  // The result depends on nothing but a.
  std::vector<Vec3> first = positions;
  compute(3.7f);
  compute(a);
  for (int n = 0; n < particleCount; ++n) {
    ASSERT_EQ(first[n].x, positions[n].x);
    ASSERT_EQ(first[n].z, positions[n].z);
  }
}

// ---- fewer flashes -----------------------------------------------------------------------

namespace {
// A bass tone at bin 1 of the spectrum (44100 / 1024 Hz), its loudness beating at the bass
// line's sixteenth notes (130 beats a minute, 8.67 Hz) from silent to full: interleaved stereo.
std::vector<int16_t> beatingBass(int64_t frames, double depth) {
  std::vector<int16_t> pcm(2 * frames);
  const double pi = 3.14159265358979323846;
  for (int64_t i = 0; i < frames; ++i) {
    const double s = i / 44100.0;
    const double loud = 1.0 - depth * (0.5 + 0.5 * std::cos(2.0 * pi * s * 130.0 / 15.0));
    const int16_t v =
        static_cast<int16_t>(std::lround(9000.0 * loud * std::sin(2.0 * pi * s * 44100.0 / 1024)));
    pcm[2 * i] = pcm[2 * i + 1] = v;
  }
  return pcm;
}
}  // namespace

TEST(GentleScalars, BassLevelFollowsLoudnessNotTheBassLine) {
  const int64_t frames = 44100 * 3;
  // A steady tone: the smoothed level is the instantaneous one.
  std::vector<int16_t> steady = beatingBass(frames, 0.0);
  float spectrum[512];
  vornComputeSpectrum(steady.data(), frames, frames / 2, spectrum);
  EXPECT_NEAR(gentleBassLevel(steady.data(), frames, frames / 2), bassLevel(spectrum),
              0.02 * bassLevel(spectrum));
  // The beating tone: frame by frame the normal level swings with the sixteenths, the gentle
  // one hardly moves (positions a 60th of a second apart over half a second).
  std::vector<int16_t> beating = beatingBass(frames, 1.0);
  float normalLow = 1e9f, normalHigh = -1e9f, gentleLow = 1e9f, gentleHigh = -1e9f;
  for (int k = 0; k < 30; ++k) {
    const int64_t frame = 44100 + k * 735;
    vornComputeSpectrum(beating.data(), frames, frame, spectrum);
    normalLow = std::min(normalLow, bassLevel(spectrum));
    normalHigh = std::max(normalHigh, bassLevel(spectrum));
    const float g = gentleBassLevel(beating.data(), frames, frame);
    gentleLow = std::min(gentleLow, g);
    gentleHigh = std::max(gentleHigh, g);
  }
  EXPECT_GT(normalHigh - normalLow, 0.5f);
  EXPECT_LT(gentleHigh - gentleLow, 0.1f * (normalHigh - normalLow))
      << gentleLow << ".." << gentleHigh << " against " << normalLow << ".." << normalHigh;
  EXPECT_GT(gentleLow, normalLow);
  EXPECT_LT(gentleHigh, normalHigh);
}

// The timeline hands over only the song's frames the level reads (clipped to the song) and the
// frame's place in them: the level is the same as from the whole song, at its start, inside and
// at its end.
TEST(GentleScalars, BassLevelFromTheSpanItReads) {
  const int64_t frames = 44100 * 2;
  std::vector<int16_t> pcm = beatingBass(frames, 0.7);
  int64_t first, count;
  gentleBassSpan(&first, &count);
  EXPECT_LT(first, -10000);
  EXPECT_GT(first + count, 10000);
  for (int64_t frame : {int64_t{0}, int64_t{5000}, frames / 2, frames - 3000, frames}) {
    const int64_t from = std::max<int64_t>(0, frame + first);
    const int64_t to = std::min(frames, frame + first + count);
    EXPECT_EQ(gentleBassLevel(pcm.data() + 2 * from, to - from, frame - from),
              gentleBassLevel(pcm.data(), frames, frame))
        << "frame " << frame;
  }
}

TEST(GentleScalars, FadesAndCaps) {
  struct Fade {
    float size, distance, expected;
  } sprites[] = {{1.0f, 4.0f, 1.0f},  // covers 0.25 of the height (tan 1)
                 {gentleSpriteCover, 1.0f, 1.0f},  // the limit
                 {1.0f, 1.0f, gentleSpriteCover * gentleSpriteCover},  // 1.0: (limit / 1)^2
                 {1.0f, 0.25f, gentleSpriteCover * gentleSpriteCover / 16.0f},  // 4: (limit / 4)^2
                 {1.0f, 0.0f, 0.0f},    // at the eye
                 {1.0f, -3.0f, 0.0f}};  // behind it
  for (const Fade& f : sprites)
    EXPECT_FLOAT_EQ(gentleSpriteFade(f.size, f.distance, 1.0f), f.expected)
        << f.size << " at " << f.distance;
  struct Cube {
    float centre, extent, expected;
  } cubes[] = {{12.0f, 10.0f, 1.0f}, {30.0f, 3.0f, 1.0f}, {11.0f, 10.0f, 0.5f},
               {10.0f, 10.0f, 0.0f}, {-5.0f, 1.0f, 0.0f}};
  for (const Cube& c : cubes)
    EXPECT_FLOAT_EQ(gentleCubeFade(c.centre, c.extent), c.expected) << c.centre;
  // The spiral and the slides: the same below the cap, never above it.
  int capped = 0;
  for (float t = 12.0f; t < 30.0f; t += 0.001f) {
    EXPECT_LE(gentleSpiralAlpha(t), gentleSpiralCap);
    EXPECT_LE(gentleSlideAlpha(t), gentleSlideCap);
    if (spiralAlpha(t) <= gentleSpiralCap) {
      EXPECT_EQ(gentleSpiralAlpha(t), spiralAlpha(t));
    }
    if (slideAlpha(t) <= gentleSlideCap) {
      EXPECT_EQ(gentleSlideAlpha(t), slideAlpha(t));
    }
    capped += spiralAlpha(t) > gentleSpiralCap;
  }
  EXPECT_GT(capped, 100);
}

// The gentle jitter is the normal one for the second half of every quarter beat; across the
// quarter beat's start, where the normal one jumps by twice (frac(t/16)^2 + phraseCurve), it
// moves by less than a tenth of that over a frame of 60 fps (the smoothstep starts flat), and
// it never leaves the normal one's two values.
TEST(GentleScalars, JitterEasesTheJumpAndIsTheNormalOneOtherwise) {
  const double frame = 130.0 / 960.0 / 60.0;  // one frame of 60 fps in patterns
  int matched = 0, eased = 0;
  for (int k = 6 * 64; k < 8 * 64; ++k) {  // patterns 6 and 7: the jump is 0.28 or more
    for (int j = 0; j < 8; ++j) {
      const float t = static_cast<float>((k + (j + 0.5) / 8.0) / 64.0);
      const float phrase = phraseCurve(t);
      const float normal = jitter(t, phrase), gentle = gentleJitter(t, phrase);
      const float reach = std::fabs(normal - 1.0f);
      EXPECT_LE(std::fabs(gentle - 1.0f), reach * (1.0f + 1e-6f)) << t;
      if (j >= 4) {
        EXPECT_EQ(gentle, normal) << t;
        ++matched;
      } else {
        eased += gentle != normal;
      }
    }
    // Around the start of quarter beat k: the normal jitter jumps, the gentle one does not.
    const float before = static_cast<float>(k / 64.0 - frame / 2), after =
        static_cast<float>(k / 64.0 + frame / 2);
    const float jump = std::fabs(jitter(after, phraseCurve(after)) - jitter(before, phraseCurve(before)));
    const float step =
        std::fabs(gentleJitter(after, phraseCurve(after)) - gentleJitter(before, phraseCurve(before)));
    EXPECT_GT(jump, 0.25f) << k;
    EXPECT_LT(step, 0.1f * jump) << k;
  }
  EXPECT_EQ(matched, 2 * 64 * 4);
  EXPECT_EQ(eased, 2 * 64 * 4);
}

// Across a beat of normal play the kick falls to a quarter; the gentle one to about three
// quarters, with the same mean.
TEST(GentleScalars, KickKeepsItsMeanWithAShallowerBeat) {
  double normal = 0.0, gentle = 0.0;
  float low = 1e9f, high = -1e9f;
  const int steps = 1000;
  for (int i = 0; i < steps; ++i) {
    const float t = 5.0f + i / (16.0f * steps);  // one beat from pattern 5
    normal += kick(beatPulse(t));
    const float g = gentleKick(beatPulse(t));
    gentle += g;
    low = std::min(low, g);
    high = std::max(high, g);
  }
  EXPECT_NEAR(gentle / steps, normal / steps, 0.01 * normal / steps);
  EXPECT_LT(high / low, 1.35f);
  EXPECT_LT(high, kick(1.0f));
}
