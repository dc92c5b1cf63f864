#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/particles/particles.h"
#include "engine/render/vecmath.h"

namespace {
void load(const std::vector<float>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) sortBuffer[i] = SortRecord{keys[i], static_cast<int32_t>(i)};
}
std::vector<int32_t> values(size_t count) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(sortBuffer[i].value);
  return out;
}
}  // namespace

TEST(Radixsort, OrdersByFloatValue) {
  struct Case {
    std::vector<float> keys;
    std::vector<int32_t> expected;
  } cases[] = {
      {{-1.0f, 2.0f, 0.5f, -3.0f}, {3, 0, 2, 1}},
      // Equal keys keep their input order.
      {{1.0f, 0.25f, 1.0f, 0.25f, 1.0f}, {1, 3, 0, 2, 4}},
      // -0 directly before +0, wherever they start.
      {{0.0f, -0.0f, 0.0f, -0.0f}, {1, 3, 0, 2}},
      // Negatives from the most negative up; tiny and huge magnitudes; infinities at the ends.
      {{-1e-30f, -INFINITY, 1e30f, -2.5f, 1e-30f, INFINITY, -1e30f, 3.0f},
       {1, 6, 3, 0, 4, 7, 2, 5}},
      // Keys that differ only in their lowest byte, and only in their highest.
      {{1.0000001f, 1.0f, -1.0000001f, -1.0f}, {2, 3, 1, 0}},
  };
  for (const Case& c : cases) {
    load(c.keys);
    vornRadixsort(static_cast<uint32_t>(c.keys.size()));
    EXPECT_EQ(values(c.keys.size()), c.expected);
    // Records move whole.
    for (size_t i = 0; i < c.keys.size(); ++i) {
      float key = c.keys[sortBuffer[i].value];
      EXPECT_EQ(std::signbit(sortBuffer[i].key), std::signbit(key));
      EXPECT_TRUE(sortBuffer[i].key == key);
    }
  }
}

TEST(Radixsort, MatchesAStableSortOnRandomDepths) {
  uint32_t saved = vornRandState;
  const uint32_t count = 100000;
  std::vector<SortRecord> reference(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Coarse keys so that many are equal; both signs.
    float key = static_cast<float>(vornRand() % 512 - 256) * 0.125f;
    reference[i] = sortBuffer[i] = SortRecord{key, static_cast<int32_t>(i)};
  }
  vornRandState = saved;
  vornRadixsort(count);
  std::stable_sort(reference.begin(), reference.end(),
                   [](const SortRecord& a, const SortRecord& b) { return a.key < b.key; });
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(sortBuffer[i].value, reference[i].value) << i;
  }
}

TEST(Radixsort, CountZeroLeavesTheBufferUntouched) {
  load({5.0f, -5.0f});
  vornRadixsort(0);
  EXPECT_EQ(sortBuffer[0].key, 5.0f);
  EXPECT_EQ(sortBuffer[0].value, 0);
  EXPECT_EQ(sortBuffer[1].value, 1);
}

TEST(Radixsort, MoreThanTheCapacityIsFatal) {
  EXPECT_EXIT(
      {
        vornRadixsort(100001);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "dumbass");
  EXPECT_EXIT(
      {
        vornRadixsort(0xFFFFFFFFu);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "dumbass");
}
