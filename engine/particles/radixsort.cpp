// Least-significant-byte-first radix sort of float keys over fixed global buffers.
//
// Four counting passes, no comparisons and no allocation: the particle system sorts thousands
// of depths every frame. Keys are turned into unsigned integers whose order is the floats'
// numeric order (negatives included, -0 directly before +0), so the sort is by value.
#include <cstring>

#include "engine/particles/particles.h"
#include "shell/errors.h"

SortRecord sortBuffer[sortCapacity];
static SortRecord sortScratch[sortCapacity];  // the other side of every pass
static uint32_t sortCounts[4][256];

// Negative floats: invert every bit (larger magnitude -> smaller key). Non-negative: set the
// sign bit so they sort above all negatives.
static inline uint32_t sortKey(float key) {
  uint32_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : (bits ^ 0x80000000u);
}

static void scatter(const SortRecord* source, SortRecord* destination, uint32_t count, int byte) {
  uint32_t* counter = sortCounts[byte];
  const int shift = byte * 8;
  // Walking the source in order and filling each bucket upwards keeps the sort stable.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t bucket = (sortKey(source[i].key) >> shift) & 0xFFu;
    destination[counter[bucket]++] = source[i];
  }
}

void vornRadixsort(uint32_t count) {
  if (count > sortCapacity) vornFatal("dumbass");
  std::memset(sortCounts, 0, sizeof sortCounts);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = sortKey(sortBuffer[i].key);
    ++sortCounts[0][k & 0xFFu];
    ++sortCounts[1][(k >> 8) & 0xFFu];
    ++sortCounts[2][(k >> 16) & 0xFFu];
    ++sortCounts[3][k >> 24];
  }
  // Exclusive prefix sums: each counter becomes the first output slot of its byte value.
  for (auto& table : sortCounts) {
    uint32_t sum = 0;
    for (uint32_t& counter : table) {
      uint32_t n = counter;
      counter = sum;
      sum += n;
    }
  }
  if (count == 0) return;
  scatter(sortBuffer, sortScratch, count, 0);
  scatter(sortScratch, sortBuffer, count, 1);
  scatter(sortBuffer, sortScratch, count, 2);
  scatter(sortScratch, sortBuffer, count, 3);
}
