// The compositor's blend of two 8-bit steps, run from the shader's own text with every value
// rounded to a 16-bit float (what mediump is on phones and tablets; the GL of this machine
// computes mediump in 32 bits, so only arithmetic like this shows the difference). The result
// must be Mesa's blend, (p + 128 + (p >> 8)) >> 8 with p = a b, for every pair of steps.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/blendsteps.h"

namespace {

// x rounded to the nearest 16-bit float (11 significant bits, ties to even; no overflow here).
float half(double x) {
  if (x == 0.0) return 0.0f;
  int exponent = 0;
  const double mantissa = std::frexp(x, &exponent);  // [0.5, 1)
  // Below 2^-14 the step is fixed at 2^-24 (subnormals).
  const int bits = exponent < -13 ? 11 - (-13 - exponent) : 11;
  return static_cast<float>(std::ldexp(std::nearbyint(std::ldexp(mantissa, bits)), exponent - bits));
}

// A mediump number: every operation the blend's text uses, each rounded as a 16-bit float unit
// rounds it.
struct Half {
  float v;
};
Half operator+(Half a, Half b) { return {half(static_cast<double>(a.v) + b.v)}; }
Half operator-(Half a, Half b) { return {half(static_cast<double>(a.v) - b.v)}; }
Half operator*(Half a, Half b) { return {half(static_cast<double>(a.v) * b.v)}; }
Half operator/(Half a, Half b) { return {half(static_cast<double>(a.v) / b.v)}; }
Half operator+(Half a, double b) { return a + Half{half(b)}; }
Half operator/(Half a, double b) { return a / Half{half(b)}; }
Half operator*(double a, Half b) { return Half{half(a)} * b; }
Half& operator-=(Half& a, Half b) { return a = a - b; }
Half floor(Half a) { return {half(std::floor(a.v))}; }

// The shader's blended(), from the same text.
VORN_BLENDED(Half)

// The product formed whole, as the blend was first written.
Half blendedWhole(Half a, Half b) {
  const Half p = a * b;
  return floor((p + 128.0 + floor(p / 256.0)) / 256.0);
}

int mesaBlend(int a, int b) {
  const int p = a * b;
  return (p + 128 + (p >> 8)) >> 8;
}

}  // namespace

TEST(Mediump, HalfRoundingIsThatOfA16BitFloat) {
  struct Case {
    double value, rounded;
  } cases[] = {{2048, 2048}, {2049, 2048}, {2051, 2052}, {65025, 65024}, {0.1, 0.0999755859375},
               {255.0 / 256.0, 0.99609375}, {1.0 / 3.0, 0.333251953125}};
  for (const Case& c : cases) EXPECT_EQ(half(c.value), static_cast<float>(c.rounded)) << c.value;
}

TEST(Mediump, TheCompositorsBlendIsExactIn16BitFloats) {
  int wholeWrong = 0;
  for (int a = 0; a <= 255; ++a)
    for (int b = 0; b <= 255; ++b) {
      const Half x{static_cast<float>(a)}, y{static_cast<float>(b)};
      ASSERT_EQ(blended(x, y).v, mesaBlend(a, b)) << a << " x " << b;
      wholeWrong += blendedWhole(x, y).v != mesaBlend(a, b);
    }
  // The product formed whole is off by a step for about one pair in fifty: what the split avoids.
  EXPECT_GT(wholeWrong, 500);
}
