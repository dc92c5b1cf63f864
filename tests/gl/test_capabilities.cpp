#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gl.h"
#include "platform/platform.h"
#include "shell/capabilities.h"
#include "shell/display.h"
#include "shell/errors.h"
#include "shell/shell.h"
#include "support/glcontext.h"

TEST(Capabilities, MesaPassesTheChecksAndClampsToEdge) {
  vornTestGLContext();
  int savedFsaa = fsaaEnabled;
  fsaaEnabled = 0;  // the multisampled display would replace the shared test context
  vornCheckExtensions();
  vornCheckVisual();
  fsaaEnabled = savedFsaa;
  EXPECT_EQ(vornHasExtension("GL_ARB_multitexture"), 1);
  EXPECT_EQ(vornHasExtension("GL_ARB_multi"), 0);
  EXPECT_EQ(clampWrapMode, 0x812Fu);
  EXPECT_NE(glActiveTextureARB, nullptr);
}

// The display opened as at start-up, then replaced by the 4-sample one: the replacement keeps
// the size, is really multisampled, and leaves no quit request behind. On a display without a
// 4-sample format the replacement ends in its fatal text instead.
static void openFsaaAsAtStartUp() {
  vornSetMessageBoxes(false);
  platformCloseWindow();
  displayMode = -1;
  windowWidth = 96;
  windowHeight = 64;
  fullscreen = 0;
  fsaaEnabled = 1;
  if (!vornOpenDisplay(0, 16, "VORN", 0, 0)) std::exit(10);
  vornCheckExtensions();
  if (fsaaEnabled != 1) std::exit(11);
  GLint samples = 0, viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(0x80A9 /* GL_SAMPLES */, &samples);
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (samples < 4) std::exit(12);
  if (viewport[2] != 96 || viewport[3] != 64) std::exit(13);
  PlatformEvent event;
  while (platformPollEvent(&event))
    if (event.type == eventQuit || event.type == eventWindowClose) std::exit(14);
  vornCloseDisplay();
  std::exit(0);
}

// What the probe answers before anything opens is what opening the multisampled display finds.
TEST(Capabilities, FsaaFollowsWhatTheProbeFinds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vornTestGLContext();
  const bool offered = platformMultisampleAvailable();
  std::printf("this display %s a 4-sample format\n", offered ? "offers" : "lacks");
  if (offered)
    EXPECT_EXIT(openFsaaAsAtStartUp(), testing::ExitedWithCode(0), "");
  else
    EXPECT_EXIT(openFsaaAsAtStartUp(), testing::ExitedWithCode(1),
                "Did not find any suitable pixelformats with multisampling, try without FSAA");
}
