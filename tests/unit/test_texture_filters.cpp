// Pure parts of the texture module: the mipmap kernel, the float row helpers, the lens blur
// and the halving filter, checked against their exact numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/textures/texture.h"
#include "engine/textures/texture_internal.h"

TEST(MipmapKernel, NormalisedWeightsToFivePlaces) {
  // Half the kernel is enough because it is mirrored: weight 12 is compared with entry 3. The
  // tolerance is half a unit in the fifth decimal place, while the symmetry check is exact.
  const double expected[8] = {-0.00039, 0.00059, 0.01286, 0.00405,
                              -0.05212, -0.04112, 0.16341, 0.41273};
  float w[16];
  vornMipmapKernel(w);
  float sum = 0.0f;
  for (int m = 0; m < 16; ++m) {
    double want = expected[m < 8 ? m : 15 - m];
    EXPECT_NEAR(w[m], want, 0.000005) << "weight " << m;
    EXPECT_EQ(w[m], w[15 - m]) << "symmetric at " << m;
    sum += w[m];
  }
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST(RowHelpers, Sinc) {
  // The function is sin(x) / x without a factor of pi, so its first zero is at pi. At 0 the plain
  // quotient would be 0 / 0, hence the fixed 1 around it.
  EXPECT_EQ(vornSinc(0.0f), 1.0f);
  EXPECT_EQ(vornSinc(0.00009f), 1.0f);
  EXPECT_EQ(vornSinc(-0.00009f), 1.0f);
  EXPECT_FLOAT_EQ(vornSinc(1.0f), static_cast<float>(std::sin(1.0)));
  EXPECT_FLOAT_EQ(vornSinc(-2.0f), vornSinc(2.0f));
  EXPECT_NEAR(vornSinc(3.14159265f), 0.0f, 1e-7f);
}

TEST(RowHelpers, NormalizeWeights) {
  // The weights add up to 8, so 1 becomes 0.125 and 3 becomes 0.375.
  float w[4] = {1.0f, 2.0f, 3.0f, 2.0f};
  vornNormalizeWeights(w, 4);
  EXPECT_FLOAT_EQ(w[0], 0.125f);
  EXPECT_FLOAT_EQ(w[2], 0.375f);
}

TEST(RowHelpers, ToLinearTable) {
  // The boost adds 20 x (v - 0.85)^2 to values above 0.85, and gamma then squares the result. For
  // 255 with both: 1 + 0.45 = 1.45, squared 2.1025. The order matters, as squaring first would
  // give 1.45.
  struct Case {
    uint8_t byte;
    bool gamma, boost;
    float expected;
  } cases[] = {
      {0, true, true, 0.0f},
      {255, false, false, 1.0f},
      {255, true, false, 1.0f},
      {255, false, true, 1.45f},           // 1 + 0.15^2 x 20
      {255, true, true, 2.1025f},          // 1.45^2
      {51, true, false, 0.04f},            // (0.2)^2
      {216, false, true, 216 / 255.0f},    // 0.847: just below the boost threshold
      {230, false, true, 0.9019608f + 0.0519608f * 0.0519608f * 20},
  };
  for (const Case& c : cases) {
    // Starting at -1 makes a row that was not written fail even where 0 is expected.
    float out = -1.0f;
    vornRowToLinear(&out, &c.byte, 4, 1, c.gamma, c.boost);
    EXPECT_NEAR(out, c.expected, 2e-6f) << int(c.byte) << " gamma " << c.gamma << " boost "
                                        << c.boost;
  }
  // The stride picks one channel of packed texels.
  const uint8_t rgba[8] = {255, 0, 0, 0, 51, 0, 0, 0};
  float two[2];
  vornRowToLinear(two, rgba, 4, 2, false, false);
  EXPECT_FLOAT_EQ(two[0], 1.0f);
  EXPECT_FLOAT_EQ(two[1], 0.2f);
}

TEST(RowHelpers, FromLinearTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Going back, gamma takes the square root, then the value is scaled by 255.9, truncated and
  // clamped to a byte: 0.0039 gives 0.998 and so 0, 0.0040 gives 1.02 and so 1. NaN needs its own
  // handling, because converting it to an integer is undefined in C++.
  struct Case {
    float value;
    bool gamma;
    int expected;
  } cases[] = {
      {0.0f, true, 0},     {1.0f, true, 255},  {1.0f, false, 255}, {0.5f, false, 127},
      {0.25f, true, 127},  // sqrt 0.5 x 255.9 = 127.95
      {2.1025f, true, 255}, {1e30f, false, 255}, {-0.01f, true, 0}, {-0.01f, false, 0},
      {nan, false, 0},     {nan, true, 0},     {0.0039f, false, 0}, {0.0040f, false, 1},
  };
  for (const Case& c : cases) {
    uint8_t out[5] = {7, 7, 7, 7, 7};
    vornRowFromLinear(out, 4, &c.value, 1, c.gamma);
    EXPECT_EQ(out[0], c.expected) << c.value << " gamma " << c.gamma;
    EXPECT_EQ(out[1], 7) << "writes only at the stride";
  }
}

TEST(RowHelpers, AccumulateAndAddScaled) {
  const float src[3] = {1.0f, 2.0f, 4.0f};
  const float w[2] = {0.5f, 0.25f};
  float acc[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  // Each source value is spread over the following entries by the weights, so 3 values and 2
  // weights touch 3 + 2 - 1 = 4 entries. Entry 1 gets 2 x 0.5 + 1 x 0.25 = 1.25. The target must
  // have room for that tail.
  vornAccumulateRow(acc, src, 3, w, 2);
  const float expected[4] = {1.5f, 1.25f, 2.5f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(acc[i], expected[i]) << i;
  vornAccumulateRow(acc, src, 3, w, 0);  // k = 0 leaves everything alone
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(acc[i], expected[i]) << i;
  vornAddScaledRow(acc, src, 3, 2.0f);
  EXPECT_FLOAT_EQ(acc[0], 3.5f);
  EXPECT_FLOAT_EQ(acc[2], 10.5f);
  // The scaled add covers just the 3 source entries, so the fourth keeps its value.
  EXPECT_FLOAT_EQ(acc[3], 1.0f);
}

TEST(BokehKernel, Width64Fraction005) {
  int n = 0;
  // The radius is R = 0.05 x 64 = 3.2, r is its whole part and the side is n = 2r + 4. The caller
  // owns the array and releases it with free.
  float* k = vornBokehKernel(0.05f, 64, &n);
  ASSERT_EQ(n, 10);  // R = 3.2, r = 3
  float sum = 0.0f, largest = 0.0f;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      float w = k[a * n + b];
      sum += w;
      largest = std::max(largest, w);
      EXPECT_GE(w, 0.0f);
      // With the centre at row 4.77 and column 4.83, a radius of 3.2 spans rows 1.57 to 7.97 and
      // columns 1.63 to 8.03. Whole texels inside are rows 2 to 7 and columns 2 to 8.
      if (w != 0.0f) {
        EXPECT_TRUE(a >= 2 && a <= 7) << "row " << a;
        EXPECT_TRUE(b >= 2 && b <= 8) << "column " << b;
      }
    }
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
  // The texel nearest the off-grid centre (r + 2 - 0.23, r + 2 - 0.17) is (5, 5).
  float centre = k[5 * n + 5];
  EXPECT_GT(centre, 0.0f);
  EXPECT_GT(largest, 2.0f * centre) << "the rim outshines the centre";
  // Non-zero weights reach rows 2 and 7 and columns 2 and 8 (the extent is exact).
  float row2 = 0, row7 = 0, col2 = 0, col8 = 0;
  for (int i = 0; i < n; ++i) {
    row2 += k[2 * n + i];
    row7 += k[7 * n + i];
    col2 += k[i * n + 2];
    col8 += k[i * n + 8];
  }
  EXPECT_GT(row2, 0.0f);
  EXPECT_GT(row7, 0.0f);
  EXPECT_GT(col2, 0.0f);
  EXPECT_GT(col8, 0.0f);
  std::free(k);
}

TEST(BokehKernel, SmallRadiusStillBuildsFourByFour) {
  int n = 0;
  float* k = vornBokehKernel(0.014f, 64, &n);  // R = 0.896, r = 0
  EXPECT_EQ(n, 4);
  float sum = 0.0f;
  for (int i = 0; i < n * n; ++i) sum += k[i];
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  EXPECT_GT(k[2 * n + 2], 0.5f) << "most weight on the texel nearest the centre";
  std::free(k);
}

// An aperture smaller than the centre's offset from the grid holds no texel at all; normalising
// nothing would give NaN weights and a black, transparent picture. Such a blur is no blur.
TEST(BokehBlur, ApertureWithoutTexelsPassesThePictureThrough) {
  int n = 0;
  // The nearest texel, (2, 2), lies about 0.29 from the centre, well outside 0.064. The kernel
  // then falls back to a single weight of 1 there.
  float* k = vornBokehKernel(0.001f, 64, &n);  // R = 0.064
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n * n; ++i) EXPECT_EQ(k[i], i == 2 * n + 2 ? 1.0f : 0.0f) << i;
  std::free(k);
  const int w = 64, h = 4;
  std::vector<uint8_t> src(w * h * 4), dst(w * h * 4, 0);
  // Values stay below 200, and 199 / 255 = 0.78 is under the 0.85 boost threshold, so highlights
  // cannot change the picture. Colours still pass through square and square root, which is why
  // they may differ by 1.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i * 37) % 200);
  vornBokehBlur(src.data(), dst.data(), 0.001f, w, h);
  for (size_t i = 0; i < src.size(); i += 4) EXPECT_EQ(dst[i + 3], src[i + 3]) << i;
  for (size_t i = 0; i < src.size(); ++i) EXPECT_NEAR(dst[i], src[i], 1) << i;
}

// One opaque texel in a transparent picture: the alpha of the result is the kernel itself,
// mirrored horizontally: source column x + r + 2 - b meets kernel column b, source row
// y + a - r - 2 meets kernel row a.
TEST(BokehBlur, ImpulseShowsTheMirroredKernel) {
  const int w = 16, h = 16, x0 = 7, y0 = 9;
  // The 99 fill exposes texels the blur fails to write. Since only alpha is set in the source,
  // colour has to come out as 0.
  std::vector<uint8_t> src(w * h * 4, 0), dst(w * h * 4, 99);
  src[(y0 * w + x0) * 4 + 3] = 255;
  vornBokehBlur(src.data(), dst.data(), 0.2f, w, h);  // R = 3.2, r = 3, n = 10
  int n = 0;
  float* k = vornBokehKernel(0.2f, w, &n);
  ASSERT_EQ(n, 10);
  int r = 3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Solves the mapping above for the kernel cell that meets the opaque texel. At (7, 9) itself
      // this is (5, 5); one texel to the right it is column 6. Cells outside the kernel contribute
      // nothing.
      int b = x - x0 + r + 2, a = y0 - y + r + 2;
      float weight = (a >= 0 && a < n && b >= 0 && b < n) ? k[a * n + b] : 0.0f;
      int expected = std::min(255, static_cast<int>(weight * 255.9));
      ASSERT_EQ(dst[(y * w + x) * 4 + 3], expected) << x << "," << y;
      ASSERT_EQ(dst[(y * w + x) * 4 + 0], 0) << x << "," << y;
    }
  std::free(k);
}

TEST(BokehBlur, WhiteStaysWhiteAwayFromBordersAndAlphaFallsAtThem) {
  const int w = 64, h = 64;
  std::vector<uint8_t> src(w * h * 4, 255), dst(w * h * 4, 0);
  vornBokehBlur(src.data(), dst.data(), 0.05f, w, h);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(dst[(32 * w + 32) * 4 + c], 255) << c;
  int n = 0;
  float* k = vornBokehKernel(0.05f, w, &n);
  // Undoes n = 2r + 4: a side of 10 gives r = 3.
  int r = (n - 4) / 2;
  // Expected values at a few border texels from the weight that falls inside the picture.
  const int probes[][2] = {{0, 0}, {0, 32}, {32, 0}, {63, 63}, {1, 1}, {2, 40}, {63, 5}};
  for (const auto& p : probes) {
    int x = p[0], y = p[1];
    float inside = 0.0f;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        int sx = x + r + 2 - b, sy = y + a - r - 2;
        if (sx >= 0 && sx < w && sy >= 0 && sy < h) inside += k[a * n + b];
      }
    // Texels beyond the picture count as zero, so only the inside weight remains. White enters the
    // colour sum as 2.1025 because of the boost and is square-rooted on the way out; alpha gets
    // neither.
    int colour = std::min(255, static_cast<int>(std::sqrt(inside * 2.1025f) * 255.9));
    int alpha = std::min(255, static_cast<int>(inside * 255.9));
    EXPECT_NEAR(dst[(y * w + x) * 4 + 0], colour, 1) << x << "," << y << " inside " << inside;
    EXPECT_NEAR(dst[(y * w + x) * 4 + 3], alpha, 1) << x << "," << y;
    EXPECT_LT(dst[(y * w + x) * 4 + 3], 255) << "alpha drops at the border " << x << "," << y;
    // 1 / 2.1025 is about 0.476, so above that share the colour still saturates at 255 although
    // alpha has already dropped.
    if (inside > 0.48f) {
      EXPECT_EQ(dst[(y * w + x) * 4 + 0], 255) << x << "," << y;
    }
  }
  std::free(k);
}

TEST(HalveImage, AveragesTruncatesAndClearsTheRest) {
  // 4 x 2 texels halve to 2 x 1.
  std::vector<uint8_t> img(4 * 2 * 4);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7 + 3);
  // The halving works in place, so the source texels have to be kept for the expected averages.
  std::vector<uint8_t> before = img;
  auto p = [&](int x, int y, int c) { return before[(y * 4 + x) * 4 + c]; };
  // The size passed is that of the result; the source is read as twice as wide and twice as high.
  vornHalveImage(img.data(), 2, 1);
  for (int x = 0; x < 2; ++x)
    for (int c = 0; c < 4; ++c) {
      int sum = p(2 * x, 0, c) + p(2 * x + 1, 0, c) + p(2 * x, 1, c) + p(2 * x + 1, 1, c);
      EXPECT_EQ(img[x * 4 + c], sum / 4) << x << "," << c;
    }
  // The 2 x 1 result takes 8 bytes, and what is left of the old picture behind it must be zero.
  for (size_t i = 8; i < img.size(); ++i) EXPECT_EQ(img[i], 0) << i;

  std::vector<uint8_t> two(16, 0);
  two[0] = 10, two[4] = 11, two[8] = 12, two[12] = 13;
  vornHalveImage(two.data(), 1, 1);
  EXPECT_EQ(two[0], 11);  // 46 x 0.25 = 11.5
}
