// The compositor's blend of two 8-bit steps, computed as its shader computes it with every value
// rounded to a 16-bit float (what mediump is on phones and tablets; the GL of this machine
// computes mediump in 32 bits, so only arithmetic like this shows the difference). The result
// must be Mesa's blend, (p + 128 + (p >> 8)) >> 8 with p = a b, for every pair of steps.
#include <gtest/gtest.h>

#include <cmath>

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

// The operations of the shader, each rounded as a 16-bit float unit rounds it.
float mul(float a, float b) { return half(static_cast<double>(a) * b); }
float add(float a, float b) { return half(static_cast<double>(a) + b); }
float sub(float a, float b) { return half(static_cast<double>(a) - b); }
float divide(float a, float b) { return half(static_cast<double>(a) / b); }
float floorOf(float a) { return half(std::floor(a)); }

// The compositor's blended(), term for term.
float blendedSplit(float a, float b) {
  const float aHigh = floorOf(divide(a, 16)), aLow = sub(a, mul(16, aHigh));
  const float bHigh = floorOf(divide(b, 16)), bLow = sub(b, mul(16, bHigh));
  const float middle = add(mul(aHigh, bLow), mul(aLow, bHigh));
  const float middleHigh = floorOf(divide(middle, 16));
  float low = add(mul(16, sub(middle, mul(16, middleHigh))), mul(aLow, bLow));
  const float lowHigh = floorOf(divide(low, 256));
  const float high = add(add(mul(aHigh, bHigh), middleHigh), lowHigh);
  low = sub(low, mul(256, lowHigh));
  return add(high, floorOf(divide(add(add(low, 128), high), 256)));
}

// The product formed whole, as the blend was first written.
float blendedWhole(float a, float b) {
  const float p = mul(a, b);
  return floorOf(divide(add(add(p, 128), floorOf(divide(p, 256))), 256));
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
      ASSERT_EQ(blendedSplit(static_cast<float>(a), static_cast<float>(b)), mesaBlend(a, b))
          << a << " x " << b;
      wholeWrong += blendedWhole(static_cast<float>(a), static_cast<float>(b)) != mesaBlend(a, b);
    }
  // The product formed whole is off by a step for about one pair in fifty: what the split avoids.
  EXPECT_GT(wholeWrong, 500);
}
