#include <gtest/gtest.h>

#include <vector>

#include "engine/render/loadingbar.h"
#include "engine/render/renderstate.h"
#include "platform/gl.h"
#include "shell/shell.h"
#include "support/glcontext.h"

// Window 58 x 64 with the 4:3 letterbox: the picture area is 58 x 48 from row 8, so one step
// of the bar (1/29 of the width) is exactly 2 pixels, and the band (0.1 of 48 rows, centred)
// covers rows 31 and 32 of the window (30.8 to 33.2).
TEST(LoadingBar, GrowsTwoPixelsPerStepAcrossTheMiddle) {
  const int width = 58, height = 64;
  vornTestGLContext(width, height);
  windowWidth = width;
  windowHeight = height;
  viewFraction = 0.75f;
  activeTarget = nullptr;
  playbackStarted = 0;
  loadingSteps = 0;

  auto whiteColumns = [&](int row) {
    std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, width, height);
    int count = 0;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &pixels[(row * width + x) * 4];
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
        EXPECT_EQ(count, x) << "the bar starts at the left edge, row " << row;
        ++count;
      }
    }
    return count;
  };

  vornLoadingStep();  // drawn with zero width
  EXPECT_EQ(loadingSteps, 1);
  for (int row = 0; row < height; ++row) EXPECT_EQ(whiteColumns(row), 0) << row;

  for (int step = 1; step <= 3; ++step) {
    vornLoadingStep();
    EXPECT_EQ(loadingSteps, step + 1);
    for (int row = 0; row < height; ++row)
      EXPECT_EQ(whiteColumns(row), row == 31 || row == 32 ? 2 * step : 0)
          << "step " << step << " row " << row;
  }
  std::vector<uint8_t> pixels = vornTestReadPixels(0, 0, width, height);
  std::vector<uint8_t> flipped(pixels.size());
  for (int y = 0; y < height; ++y)
    std::copy(&pixels[y * width * 4], &pixels[(y + 1) * width * 4],
              &flipped[(height - 1 - y) * width * 4]);
  vornTestWritePng(vornTestOutputPath("loadingbar-step3.png"), flipped.data(), width, height);

  // After 29 steps the bar reaches the right edge; beyond that it is clipped there.
  loadingSteps = 29;
  vornLoadingStep();
  EXPECT_EQ(whiteColumns(31), width);
  loadingSteps = 40;
  vornLoadingStep();
  EXPECT_EQ(whiteColumns(31), width);
  EXPECT_EQ(whiteColumns(30), 0);
  EXPECT_EQ(whiteColumns(33), 0);

  // Once playback has started, a step draws nothing and counts nothing.
  loadingSteps = 5;
  vornLoadingStep();  // a 4-step bar: 8 pixels
  playbackStarted = 1;
  vornLoadingStep();
  EXPECT_EQ(loadingSteps, 6);
  EXPECT_EQ(whiteColumns(31), 10);
  playbackStarted = 0;
  loadingSteps = 0;
  windowWidth = 640;
  windowHeight = 480;
}
