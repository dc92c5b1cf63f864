#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "platform/platform.h"
#include "shell/capabilities.h"
#include "shell/dialog.h"
#include "shell/display.h"
#include "shell/errors.h"
#include "shell/options.h"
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

// The command line's antialiasing: by default what the display offers (the offscreen driver's
// EGL here), with one line on stderr where it offers none; --fsaa and --no-fsaa decide outright.
TEST(Capabilities, AntialiasingChoicesOfTheCommandLine) {
  const bool offered = (platformVideoInit(), platformMultisampleAvailable());
  std::printf("the offscreen display %s a 4-sample format\n", offered ? "offers" : "lacks");
  struct Case {
    std::vector<const char*> flags;
    int fsaa;
  } cases[] = {
      {{}, offered ? 1 : 0},
      {{"--fsaa"}, 1},  // outright: a display without it fails when it opens
      {{"--no-fsaa"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = {"--no-dialog", "--windowed"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.insert(args.begin(), "vorn");
    vornParseOptions(static_cast<int>(args.size()), args.data());
    testing::internal::CaptureStderr();
    vornApplyCommandLineChoices();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fsaaEnabled, c.fsaa) << (c.flags.empty() ? "default" : c.flags[0]);
    // One line where the default meets a display without it, else none.
    EXPECT_EQ(said, c.flags.empty() && !offered ? std::string(vornNoMultisampleLine) + "\n" : "")
        << (c.flags.empty() ? "default" : c.flags[0]);
  }
  fullscreen = 1;
  windowWidth = 640;
  windowHeight = 480;
  fsaaEnabled = 1;
}
