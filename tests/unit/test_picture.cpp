// The picture's rectangle in the window: letterbox, pillarbox, and the fit of the shape the
// viewer sees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "shell/options.h"
#include "shell/shell.h"

namespace {

// The view fraction when pixels are square, so that the viewer sees the window's own shape:
// 640x480 gives 4:3 and so 0.75. The division is done in double and rounded to float once. The
// height must not be 0.
float squareFraction(int width, int height) {
  return vornViewFractionFor(static_cast<float>(static_cast<double>(width) / height));
}

// A fraction below 1 puts bars above and below: 480 rows times 0.75 is 360, and half of the other
// 120 is y = 60. Above 1 the bars go to the sides: 2560x1080 has 4/3, so the width is 2560 / (4/3)
// = 1920 and x is 320.
TEST(PictureRect, LetterboxAndPillarboxTable) {
  struct Case {
    const char* what;
    int width, height;
    float fraction;
    PictureRect expected;
  };
  const Case cases[] = {
      {"640x480 at 4:3, the default", 640, 480, 0.75f, {0, 60, 640, 360}},
      {"1280x720 at 16:9", 1280, 720, 1.0f, {0, 0, 1280, 720}},
      {"1024x768 at 4:3", 1024, 768, 0.75f, {0, 96, 1024, 576}},
      // 1 - 0.90000004, times 240, is 23.99999: truncated as the frames have always been.
      {"640x480 at 16:10", 640, 480, 1.6f / (16.0f / 9.0f), {0, 23, 640, 432}},
      {"801x601 at 4:3: 75.125 and 450.75 truncate", 801, 601, 0.75f, {0, 75, 801, 450}},
      {"a 16:9 mode on a 4:3 monitor", 1920, 1080, 0.75f, {0, 135, 1920, 810}},
      {"640x480 stretched over a 16:9 monitor", 640, 480, 1.0f, {0, 0, 640, 480}},
      {"21:9 ultrawide, square", 2560, 1080, squareFraction(2560, 1080), {320, 0, 1920, 1080}},
      {"32:9, square", 3840, 1080, squareFraction(3840, 1080), {960, 0, 1920, 1080}},
      {"1366x768: a third of a column left over", 1366, 768, squareFraction(1366, 768),
       {0, 0, 1365, 768}},
      {"upright 1080x1920: 607.5 rows", 1080, 1920, squareFraction(1080, 1920),
       {0, 656, 1080, 607}},
      {"a phone upright, 390x844", 390, 844, squareFraction(390, 844), {0, 312, 390, 219}},
      {"1280x721: no row lost to rounding", 1280, 721, squareFraction(1280, 721),
       {0, 0, 1280, 720}},
      {"a 16:9 mode on a 21:9 monitor", 1920, 1080, 2560.0f / 1080.0f / (16.0f / 9.0f),
       {240, 0, 1440, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Offset and size are truncated separately, so the second bar can be the larger: 801x601 has
    // 75 rows above the picture and 601 - 75 - 450 = 76 below.
    const PictureRect r = vornPictureRect(c.width, c.height, c.fraction);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

// Any window with square pixels: the picture is 16:9 to within the pixel lost to truncation, lies
// inside the window, touches two opposite edges and is centred to within a pixel.
TEST(PictureRect, SquarePixelsGiveA169PictureThatFits) {
  const int sizes[][2] = {{640, 480},   {800, 600},   {1280, 800},  {1920, 1200}, {1280, 720},
                          {1366, 768},  {2560, 1080}, {3440, 1440}, {5120, 1440}, {1080, 1920},
                          {390, 844},   {844, 390},   {820, 1180},  {320, 240},   {16, 16},
                          {8192, 1024}, {1024, 8192}, {1279, 720},  {1281, 720},  {333, 1000}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const PictureRect r = vornPictureRect(w, h, squareFraction(w, h));
    // An empty picture would satisfy the bounds below, so it ends the test here.
    ASSERT_GT(r.width, 0);
    ASSERT_GT(r.height, 0);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, w);
    EXPECT_LE(r.y + r.height, h);
    EXPECT_TRUE(r.width == w || r.height == h) << "touches neither pair of edges";
    // The side that does not span the window is the other one's 16:9 share, truncated.
    if (r.width == w) {
      EXPECT_NEAR(r.height, w * 9.0 / 16.0, 1.0);
    }
    // Not an else: a 16:9 window such as 1280x720 touches all four edges and goes through both
    // checks.
    if (r.height == h) {
      EXPECT_NEAR(r.width, h * 16.0 / 9.0, 1.0);
    }
    EXPECT_LE(std::abs((w - r.width) - 2 * r.x), 1);
    // Two rows are allowed because height and y can both lose a fraction. In the table above,
    // 640x480 at 16:10 has 480 - 432 = 48 spare rows and y = 23, which leaves 2.
    EXPECT_LE(std::abs((h - r.height) - 2 * r.y), 2);
  }
}

// With square pixels the window's shape replaces the chosen aspect; otherwise the choice stands.
// In both cases the fraction follows from the resulting aspect: 1080x1920 gives 0.5625, and over
// 16:9 that is 0.31640625.
TEST(PictureRect, FitTakesTheWindowsShapeOnlyWithSquarePixels) {
  struct Case {
    const char* what;
    int width, height;
    float chosen;
    bool square;
    float aspect, fraction;
  };
  const Case cases[] = {
      {"a 1280x720 window with 4:3 chosen", 1280, 720, 4.0f / 3.0f, true, 16.0f / 9.0f, 1.0f},
      {"640x480 full screen on a 4:3 desktop", 640, 480, 16.0f / 9.0f, true, 4.0f / 3.0f, 0.75f},
      {"a 1920x1200 window", 1920, 1200, 4.0f / 3.0f, true, 1.6f, 0.90000004f},
      {"640x480 full screen on a 16:9 monitor, 16:9 chosen", 640, 480, 16.0f / 9.0f, false,
       16.0f / 9.0f, 1.0f},
      {"640x480 full screen on a 16:9 monitor, 4:3 kept", 640, 480, 4.0f / 3.0f, false,
       4.0f / 3.0f, 0.75f},
      {"an upright desktop", 1080, 1920, 4.0f / 3.0f, true, 0.5625f, 0.31640625f},
  };
  // vornFitPicture and vornPicture work on these globals, which other tests in the program share.
  const int savedWidth = windowWidth, savedHeight = windowHeight;
  const float savedAspect = displayAspect, savedFraction = viewFraction;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    windowWidth = c.width;
    windowHeight = c.height;
    displayAspect = c.chosen;
    // No row expects 0.5, so a fraction left unset shows up.
    viewFraction = 0.5f;
    vornFitPicture(c.square);
    EXPECT_EQ(displayAspect, c.aspect);
    EXPECT_EQ(viewFraction, c.fraction);
    // vornPicture takes no arguments: it has to arrive from the globals at the same rectangle as
    // the direct call with the row's numbers.
    const PictureRect now = vornPicture();
    const PictureRect direct = vornPictureRect(c.width, c.height, c.fraction);
    EXPECT_EQ(now.x, direct.x);
    EXPECT_EQ(now.y, direct.y);
    EXPECT_EQ(now.width, direct.width);
    EXPECT_EQ(now.height, direct.height);
  }
  // The loop uses EXPECT and not ASSERT, which would return at a failure and skip this restoring.
  windowWidth = savedWidth;
  windowHeight = savedHeight;
  displayAspect = savedAspect;
  viewFraction = savedFraction;
}

}  // namespace
