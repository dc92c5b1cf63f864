// Vectors, clamps, power-of-two rounding and the shared pseudo-random generator.
#pragma once
#include <cstdint>

struct Vec3 {
  float x, y, z;
};

Vec3 vornVec3(float x, float y, float z);
float vornDot(const Vec3* a, const Vec3* b);
void vornNormalize(Vec3* v);  // a zero vector stays zero
void vornFaceNormal(const Vec3* p0, const Vec3* p1, const Vec3* p2, Vec3* out);
float vornClampUnit(float x);
int vornClampByte(int32_t n);
int vornPow2Ceil(int32_t n);  // 2^k for 2^(k-1) < n <= 2^k, k = 1..16; otherwise 0

// One global state word, zero at start, never reseeded: state = state * 69069 + 1 (mod 2^32).
// Every user draws from it, so the order of draws fixes every value.
extern uint32_t vornRandState;
int vornRand();     // top 15 bits of the advanced state, 0..32767
float vornRandf();  // advanced state * 2^-32 rounded to float, 0..1 inclusive

// Advance the generator by n draws in O(log n) (used to put it into the state that a full run
// would have reached at a given frame).
void vornRandSkip(uint64_t n);
// The state reached from `state` after n draws, without touching the global.
uint32_t vornRandStateAfter(uint32_t state, uint64_t n);
