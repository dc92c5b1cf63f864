/*
 * Pins the random generator and the small vector and integer helpers to exact results. The
 * generator's whole state is the global vornRandState, so the random tests set it before drawing,
 * and equal states give equal sequences. The vector helpers work through the pointers they are
 * given and need no such setup.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/vecmath.h"

TEST(Random, FirstStatesAndValues) {
  vornRandState = 0;
  // The integer is the top 15 bits of the new state: 475628535 >> 17 = 3628. The float is the
  // state divided by 2^32.
  const int ints[] = {0, 0, 3628, 25004};
  const uint32_t states[] = {1u, 69070u, 475628535u, 3277404108u};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vornRand(), ints[i]);
    EXPECT_EQ(vornRandState, states[i]);
  }
  vornRandState = 0;
  const float floats[] = {2.3283064e-10f, 1.6081613e-5f, 0.1107409f, 0.7630801f};
  for (float expected : floats) EXPECT_FLOAT_EQ(vornRandf(), expected);
  vornRandState = 0;
}

TEST(Random, LargestStatesRoundToOne) {
  // The 128 largest states give exactly 1.0 and nothing exceeds it.
  uint32_t before = 0;
  // find the predecessor of 0xFFFFFFFF: state*69069+1 = 0xFFFFFFFF  ->  state = 0xFFFFFFFE * inv
  uint32_t inverse = 1;  // 69069^-1 mod 2^32 by Newton iteration
  // Each step doubles the correct low bits; 1 is right in the lowest two, so five steps cover all
  // 32.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  before = (0xFFFFFFFFu - 1u) * inverse;
  vornRandState = before;
  EXPECT_EQ(vornRandf(), 1.0f);
  // Floats just below 2^32 are 256 apart. 2^32 - 128 is a tie that rounds up to 2^32; one less
  // rounds down.
  before = (4294967168u - 1u) * inverse;
  vornRandState = before;
  EXPECT_EQ(vornRandf(), 1.0f);
  before = (4294967167u - 1u) * inverse;
  vornRandState = before;
  EXPECT_LT(vornRandf(), 1.0f);
}

TEST(Random, JumpAheadEqualsStepping) {
  for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 1024ull, 16384ull, 123457ull}) {
    vornRandState = 12345u;
    for (uint64_t i = 0; i < n; ++i) vornRand();
    uint32_t stepped = vornRandState;
    EXPECT_EQ(vornRandStateAfter(12345u, n), stepped) << n;
    vornRandState = 12345u;
    vornRandSkip(n);
    EXPECT_EQ(vornRandState, stepped) << n;
  }
  vornRandState = 0;
}

TEST(VecMath, Pow2CeilTable) {
  // Inputs up to 1 and those above 65536 give 0; exact powers of two from 2 stay unchanged.
  const int cases[][2] = {{1, 0}, {0, 0}, {-5, 0}, {2, 2}, {3, 4}, {33, 64}, {576, 1024},
                          {640, 1024}, {1024, 1024}, {65536, 65536}, {65537, 0}};
  for (auto& c : cases) EXPECT_EQ(vornPow2Ceil(c[0]), c[1]) << c[0];
}

TEST(VecMath, Clamps) {
  EXPECT_EQ(vornClampByte(-5), 0);
  EXPECT_EQ(vornClampByte(255), 255);
  EXPECT_EQ(vornClampByte(256), 255);
  EXPECT_EQ(vornClampByte(17), 17);
  EXPECT_EQ(vornClampUnit(-0.1f), 0.0f);
  EXPECT_EQ(vornClampUnit(1.5f), 1.0f);
  EXPECT_EQ(vornClampUnit(0.25f), 0.25f);
}

TEST(VecMath, FaceNormalAndNormalize) {
  Vec3 p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0}, out{};
  vornFaceNormal(&p0, &p1, &p2, &out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 1.0f);
  Vec3 zero{0, 0, 0};
  // Dividing by a zero length would give NaN, so the zero vector has to come back unchanged.
  vornNormalize(&zero);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_FALSE(std::isnan(zero.y));
  Vec3 v{3, 0, 4};
  vornNormalize(&v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  // Degenerate triangle: all corners on one line gives a zero normal, not NaN.
  Vec3 q{2, 0, 0};
  vornFaceNormal(&p0, &p1, &q, &out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
}
