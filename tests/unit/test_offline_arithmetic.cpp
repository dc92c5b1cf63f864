// Offline rendering's frame arithmetic: grids, positions, aspects and the generator's draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture/offline.h"

TEST(OfflineArithmetic, FrameGridAndItsInverse) {
  EXPECT_EQ(offlineFrameSample(1, 60), 735);
  EXPECT_EQ(offlineFrameSample(3, 30), 4410);
  EXPECT_EQ(offlineFrameSample(1, 48), 918);  // floor(918.75)
  EXPECT_EQ(offlineFrameSample(4, 48), 3675);
  for (int fps : {10, 24, 25, 30, 48, 60, 7, 1000}) {
    for (int64_t k = 0; k < 3000; k += 7) {
      int64_t s = offlineFrameSample(k, fps);
      ASSERT_EQ(offlineFrameAtOrAfter(s, fps), k) << fps << " " << k;
      ASSERT_EQ(offlineNearestFrame(s, fps), k) << fps << " " << k;
      ASSERT_EQ(offlineFrameAtOrAfter(s + 1, fps), k + 1) << fps << " " << k;
    }
  }
  EXPECT_EQ(offlineNearestFrame(367, 60), 0);
  EXPECT_EQ(offlineNearestFrame(368, 60), 1);
  EXPECT_EQ(offlineNearestFrame(1000, 60), 1);
}

// A manifest names the aspect a capture was rendered at: a given one by its name, square pixels
// by the image's shape where that is one of the three (it renders as that aspect does), else
// "square".
TEST(OfflineArithmetic, AspectNames) {
  struct Case {
    float aspect;
    int w, h;
    const char* name;
  } cases[] = {{0.0f, 640, 480, "4:3"},           {0.0f, 1280, 720, "16:9"},
               {0.0f, 1280, 800, "16:10"},        {0.0f, 160, 90, "16:9"},
               {0.0f, 1024, 768, "4:3"},          {0.0f, 1440, 900, "16:10"},
               {0.0f, 500, 500, "square"},        {0.0f, 1920, 800, "square"},
               {0.0f, 2560, 1080, "square"},      {0.0f, 1366, 768, "square"},
               {4.0f / 3.0f, 1280, 720, "4:3"},   {1.6f, 2560, 1080, "16:10"},
               {16.0f / 9.0f, 640, 480, "16:9"},  {16.0f / 9.0f, 1366, 768, "16:9"}};
  for (const Case& c : cases)
    EXPECT_STREQ(offlineAspectName(c.aspect, c.w, c.h), c.name)
        << c.w << "x" << c.h << " aspect " << c.aspect;
}

TEST(OfflineArithmetic, GeneratorDrawsBeforeAFrame) {
  // 2 per frame for the grain; the spin table's 1024 once frame j has been drawn.
  EXPECT_EQ(offlineDrawsBeforeFrame(0, 10), 0u);
  EXPECT_EQ(offlineDrawsBeforeFrame(5, 10), 10u);
  EXPECT_EQ(offlineDrawsBeforeFrame(10, 10), 20u);
  EXPECT_EQ(offlineDrawsBeforeFrame(11, 10), 22u + 1024u);
  EXPECT_EQ(offlineDrawsBeforeFrame(0, 0), 0u);
  EXPECT_EQ(offlineDrawsBeforeFrame(1, 0), 2u + 1024u);
  EXPECT_EQ(offlineDrawsBeforeFrame(500, -1), 1000u);  // a run without particle frames
}

TEST(OfflineArithmetic, InterleavedShardsHoldEveryFrameOnceAndAlike) {
  struct Case {
    int64_t count;
    int n;
  } cases[] = {{7500, 4}, {30, 4}, {3, 4}, {1, 1}, {100, 7}, {7501, 16}, {0, 3}};
  for (const Case& c : cases) {
    // Shard i holds frames i, i + n, ...: each frame of the capture in exactly one shard.
    std::vector<int> holders(static_cast<size_t>(c.count), 0);
    int64_t smallest = INT64_MAX, largest = 0;
    for (int i = 0; i < c.n; ++i) {
      const int64_t frames = offlineShardFrameCount(c.count, i, c.n);
      for (int64_t m = 0; m < frames; ++m) {
        const int64_t frame = i + m * c.n;
        ASSERT_LT(frame, c.count) << "shard " << i << "/" << c.n << " of " << c.count;
        ++holders[static_cast<size_t>(frame)];
      }
      smallest = std::min(smallest, frames);
      largest = std::max(largest, frames);
    }
    for (int64_t k = 0; k < c.count; ++k)
      EXPECT_EQ(holders[static_cast<size_t>(k)], 1) << "frame " << k << " of " << c.count;
    EXPECT_LE(largest - smallest, 1) << c.count << " frames in " << c.n;
  }
  // The split the shards test relies on: 30 frames in four hold 8, 8, 7, 7.
  EXPECT_EQ(offlineShardFrameCount(30, 1, 4), 8);
  EXPECT_EQ(offlineShardFrameCount(30, 2, 4), 7);
}
