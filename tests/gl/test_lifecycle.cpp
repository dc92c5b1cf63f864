#include <gtest/gtest.h>

#include <cstdlib>

#include "app/lifecycle.h"
#include "engine/render/vecmath.h"
#include "platform/platform.h"
#include "shell/capabilities.h"
#include "shell/display.h"
#include "shell/errors.h"
#include "shell/keys.h"
#include "shell/options.h"
#include "shell/shell.h"

// The first half of the start-up as the program runs it, in a child process (it opens the
// display): the choices, the display, the render-texture sizes, the checks, the two spare
// textures. Each failed expectation has its own exit status.
static void setupAndCheck(int mode) {
  vornSetMessageBoxes(false);
  platformCloseWindow();
  const char* args1024[] = {"vorn", "--no-dialog", "--windowed", "--mode", "1024x768"};
  const char* args400[] = {"vorn", "--no-dialog", "--windowed", "--mode", "400x300",
                           "--aspect", "16:10", "--no-fsaa", "--no-vsync"};
  if (mode == 1024) vornParseOptions(5, args1024);
  else vornParseOptions(9, args400);
  loadingSteps = 0;
  vornSetup();
  if (loadingSteps != 2) std::exit(10);
  if (clampWrapMode != 0x812Fu) std::exit(11);
  if (mode == 1024) {
    // 768 x 0.75 = 576 rows of picture
    if (windowWidth != 1024 || windowHeight != 768) std::exit(12);
    if (renderTexWidth != 1024 || renderTexHeight != 1024) std::exit(13);
    if (fsaaEnabled != 1) std::exit(14);
    // Live play waits for the refresh by default (every swap, or adaptively).
    if (platformSwapInterval() == 0) std::exit(15);
  } else {
    // A window has square pixels: its own 4:3 shape, not the 16:10 given, so 300 x 0.75 = 225
    // rows of picture (16:10 would have made 270, in 512).
    if (windowWidth != 400 || windowHeight != 300) std::exit(12);
    if (renderTexWidth != 512 || renderTexHeight != 256) std::exit(13);
    if (displayAspect != 4.0f / 3.0f || viewFraction != 0.75f) std::exit(16);
    if (fsaaEnabled != 0) std::exit(14);
    if (platformSwapInterval() != 0) std::exit(15);  // --no-vsync
  }
  vornCloseDisplay();
  std::exit(0);
}

TEST(Lifecycle, SetupOpensTheDisplayAndCountsTheSpareTextures) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(setupAndCheck(1024), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(setupAndCheck(400), testing::ExitedWithCode(0), "");
}

// Escape is a quit request. Closing the window queues a quit, which the main loop counts before
// it would draw anything, except while the first display is being replaced.
static void quitPaths() {
  vornSetMessageBoxes(false);
  if (!platformVideoInit()) std::exit(9);
  PlatformEvent event;
  while (platformPollEvent(&event)) {
  }
  quitRequests = 0;
  vornHandleEvent(PlatformEvent{eventKeyDown, keyNone, false});
  if (quitRequests != 0) std::exit(10);
  vornHandleEvent(PlatformEvent{eventKeyDown, keyEscape, false});
  if (quitRequests != 1) std::exit(11);

  quitRequests = 0;
  windowReplacing = 1;
  vornHandleEvent(PlatformEvent{eventWindowClose, keyNone, false});
  windowReplacing = 0;
  if (platformPollEvent(&event)) std::exit(12);
  vornHandleEvent(PlatformEvent{eventWindowClose, keyNone, false});
  if (quitRequests != 0) std::exit(13);
  vornMainLoop();  // takes the quit first; with no display a frame would fail
  if (quitRequests != 1) std::exit(14);
  std::exit(0);
}

TEST(Lifecycle, EscapeAndWindowCloseEndTheLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(quitPaths(), testing::ExitedWithCode(0), "");
}
