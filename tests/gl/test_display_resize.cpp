// A display that changes size while playing (a tiled or resized window, a page re-fitted to its
// screen or to its pace): the scene's target and the glow's chain are made again for the new
// picture before the next frame (productionFollowPicture), so that the frames that follow are
// those of a display opened at that size, whether it shrank or grew, with the
// compositor's shaders and the fixed-function way; no GL error, and no texture made for a size
// the chain has held before.
//
// The display shrinks inside an offscreen surface of the larger size (the surface cannot change
// size; what is drawn and read back is the window's picture, windowWidth x windowHeight at the
// lower left), and grows back to the surface's size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/offline.h"
#include "capture/session.h"
#include "engine/particles/particles.h"
#include "engine/render/compositor.h"
#include "engine/render/vecmath.h"
#include "platform/gl.h"
#include "production/production.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "support/frames.h"
#include "support/glcontext.h"

namespace {

struct Size {
  int width, height;
};
const Size large{160, 90}, small{96, 54};  // 256x128 and 128x64 targets: chains of 7 and 6 levels
const int fps = 60;
// The spiral and the cloud; the slides and the title.
const double positions[] = {12.0625, 4.6};

// Each frame drawn once, the first after a resize or in a new session included: nothing left
// from the size or the context before may show in it. The spin table is emptied first, as a
// fresh process has it: a frame depends on it, filled from the generator at the first particle
// frame drawn.
std::vector<uint8_t> render(int64_t k) {
  std::vector<uint8_t> rgb;
  vornResetSpinTables();
  offlineRenderFrame(k, fps, &rgb);
  return rgb;
}

void save(const std::vector<uint8_t>& rgb, Size size, const std::string& name) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size.width) * size.height * 4, 255);
  for (size_t i = 0; i < rgba.size() / 4; ++i)
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = rgb[3 * i + c];
  vornTestWritePng(vornTestOutputPath(name), rgba.data(), size.width, size.height);
}

void openSession(Size size, bool shaders) {
  static bool open = false;
  if (open) offlineSessionClose();
  open = true;
  const char* data = std::getenv("VORN_DATA_DIR");
  vornOptions.dataDir = data ? data : VORN_TEST_SOURCE_DIR "/../data";
  vornRandState = 0;  // as a new process has it: the precalc's textures draw from it
  offlineSessionOpen(size.width, size.height, 0.0f);
  vornTestComposeWithShaders(shaders);
}

// What the display's new size does in the shell (vornFollowDrawable): the window's size, and
// the square-pixel picture fitted to it.
void resizeDisplay(Size size) {
  windowWidth = size.width;
  windowHeight = size.height;
  vornFitPicture(true);
}

void followsResizes(bool shaders) {
  const char* way = shaders ? "shaders" : "fixed";
  std::vector<std::vector<uint8_t>> smallFrames, largeFrames;
  openSession(small, shaders);
  for (double t : positions) smallFrames.push_back(render(vornTestFrameAt(t, fps)));
  openSession(large, shaders);
  for (double t : positions) largeFrames.push_back(render(vornTestFrameAt(t, fps)));
  ASSERT_FALSE(productionFollowPicture()) << "the targets were made for this picture";
  ASSERT_EQ(glowChain->count, 7);

  // Shrunk, grown back, and once more: the second round finds every texture it needs made.
  for (int round = 0; round < 2; ++round) {
    const GLObjectsMade before = vornGLObjectsMade();
    for (Size size : {small, large}) {
      resizeDisplay(size);
      ASSERT_TRUE(productionFollowPicture());
      EXPECT_FALSE(productionFollowPicture()) << "made again for the picture they were made for";
      EXPECT_EQ(glowChain->count, size.width == small.width ? 6 : 7);
      const auto& fresh = size.width == small.width ? smallFrames : largeFrames;
      for (size_t i = 0; i < fresh.size(); ++i) {
        const std::vector<uint8_t> frame = render(vornTestFrameAt(positions[i], fps));
        const std::string name = std::string("resize-") + way + "-" + std::to_string(round) + "-" +
                                 std::to_string(size.width) + "-" + std::to_string(i) + ".png";
        if (round == 0) save(frame, size, name);
        EXPECT_GT(vornTestMean(frame), 8.0) << name << " is nearly black";
        // Grown back into its own surface: the frames it drew at that size before. Shrunk in
        // a larger surface: a display opened at that size in a surface of that size, but for
        // a few bytes (about 50 of 15552; targets left at the old size differ in thousands).
        const long differing = vornTestDifferingBytes(frame, fresh[i]);
        if (size.width == large.width)
          EXPECT_EQ(differing, 0) << name << " differs from the frame drawn at that size before";
        else
          EXPECT_LE(differing, static_cast<long>(frame.size() / 200))
              << name << " differs from the frame of a display opened at " << size.width << "x"
              << size.height;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
      }
    }
    EXPECT_EQ(vornGLObjectsMade().textures, before.textures) << "round " << round;
    if (round == 1) {
      EXPECT_EQ(vornGLObjectsMade().programs, before.programs) << "sizes seen before";
    }
  }
}

}  // namespace

TEST(DisplayResize, FramesAreThoseOfADisplayOpenedAtTheNewSizeWithShaders) {
  followsResizes(true);
}

TEST(DisplayResize, FramesAreThoseOfADisplayOpenedAtTheNewSizeTheFixedFunctionWay) {
  followsResizes(false);
}
