#include "engine/render/vecmath.h"

#include <cmath>

uint32_t vornRandState = 0;

Vec3 vornVec3(float x, float y, float z) { return Vec3{x, y, z}; }

float vornDot(const Vec3* a, const Vec3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void vornNormalize(Vec3* v) {
  float length = std::sqrt(vornDot(v, v));
  // A zero vector has no direction; leave it zero instead of filling it with NaN.
  if (length == 0.0f) return;
  float factor = 1.0f / length;
  v->x *= factor;
  v->y *= factor;
  v->z *= factor;
}

void vornFaceNormal(const Vec3* p0, const Vec3* p1, const Vec3* p2, Vec3* out) {
  Vec3 a{p0->x - p2->x, p0->y - p2->y, p0->z - p2->z};
  Vec3 b{p1->x - p2->x, p1->y - p2->y, p1->z - p2->z};
  out->x = a.y * b.z - a.z * b.y;
  out->y = a.z * b.x - a.x * b.z;
  out->z = a.x * b.y - a.y * b.x;
  vornNormalize(out);
}

float vornClampUnit(float x) {
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  return x;
}

int vornClampByte(int32_t n) {
  if (n < 0) return 0;
  if (n > 255) return 255;
  return n;
}

int vornPow2Ceil(int32_t n) {
  for (int k = 1; k <= 16; ++k) {
    int32_t lower = 1 << (k - 1), upper = 1 << k;
    if (lower < n && n <= upper) return upper;
  }
  return 0;
}

int vornRand() {
  vornRandState = vornRandState * 69069u + 1u;
  return static_cast<int>(vornRandState >> 17);
}

float vornRandf() {
  vornRandState = vornRandState * 69069u + 1u;
  // The product is exact in double; the rounding to float is the only rounding.
  return static_cast<float>(static_cast<double>(vornRandState) * (1.0 / 4294967296.0));
}

uint32_t vornRandStateAfter(uint32_t state, uint64_t n) {
  // Compose the affine map x -> a*x + c with itself by squaring (mod 2^32 wraps for free).
  uint32_t mulAcc = 1, addAcc = 0;   // accumulated map: x -> mulAcc*x + addAcc
  uint32_t mul = 69069u, add = 1u;   // map for the current power of two of draws
  while (n) {
    if (n & 1) {
      mulAcc = mulAcc * mul;
      addAcc = addAcc * mul + add;
    }
    add = add * mul + add;
    mul = mul * mul;
    n >>= 1;
  }
  return mulAcc * state + addAcc;
}

void vornRandSkip(uint64_t n) { vornRandState = vornRandStateAfter(vornRandState, n); }
