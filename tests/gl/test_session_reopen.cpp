// A second offline session in one process (a test's way: another size, a new GL context) draws
// its frames as the first did: nothing kept from the earlier context (a texture name made there)
// stands in for this one's. The particle cloud's crossfade binds a white texture of its own on
// its tint unit: one kept from the first context gave the second's first cloud frame another
// tint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capture/offline.h"
#include "capture/session.h"
#include "engine/render/vecmath.h"
#include "shell/options.h"
#include "support/frames.h"
#include "support/glcontext.h"

namespace {

const int fps = 60;

void openSession(int width, int height) {
  const char* data = std::getenv("VORN_DATA_DIR");
  vornOptions.dataDir = data ? data : VORN_TEST_SOURCE_DIR "/../data";
  vornRandState = 0;  // as a new process has it: the precalc's textures draw from it
  offlineSessionOpen(width, height, 0.0f);
}

}  // namespace

TEST(SessionReopen, TheFirstCloudFrameOfASecondSessionIsDrawnAsAgain) {
  // The cloud, a little into it (4.6 patterns: the slides and the title as well).
  const int64_t k = vornTestFrameAt(4.6, fps);
  std::vector<uint8_t> first, again;
  openSession(96, 54);
  offlineRenderFrame(k + 50, fps, &first);  // the cloud drawn in the first context
  offlineSessionClose();
  openSession(160, 90);
  offlineRenderFrame(k, fps, &first);
  offlineRenderFrame(k, fps, &again);
  std::vector<uint8_t> rgba(static_cast<size_t>(160) * 90 * 4, 255);
  for (size_t i = 0; i < rgba.size() / 4; ++i)
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = first[3 * i + c];
  vornTestWritePng(vornTestOutputPath("session-reopen-first.png"), rgba.data(), 160, 90);
  EXPECT_GT(vornTestMean(first), 8.0) << "the frame is nearly black";
  EXPECT_EQ(vornTestDifferingBytes(first, again), 0) << "the second session's first frame differs from "
                                                "the same frame drawn again";
}
