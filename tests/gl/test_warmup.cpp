// The warm-up after the precalc: once it has run, no frame of the piece makes a GL program or a
// texture (each would stall the frame it is made in: a driver finishes a program at its first
// draw), and it changes no frame and none of the state frames are made from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "capture/offline.h"
#include "engine/particles/particles.h"
#include "engine/render/compositor.h"
#include "engine/render/vecmath.h"
#include "music/songclock.h"
#include "production/production.h"
#include "shell/options.h"
#include "support/frames.h"
#include "support/glcontext.h"

namespace {

const int width = 96, height = 54;

void runWholeSong(bool shaders, int fps) {
  const char* data = std::getenv("VORN_DATA_DIR");
  vornOptions.dataDir = data ? data : VORN_TEST_SOURCE_DIR "/../data";
  offlineSessionOpen(width, height, 16.0f / 9.0f);
  vornTestComposeWithShaders(shaders);

  // A frame with the spiral, the slides' window closed and the cloud, drawn before any warm-up.
  const int64_t probe = vornTestFrameAt(12.0625, 60);
  std::vector<uint8_t> before;
  offlineRenderFrame(probe, 60, &before);
  // The spin table unfilled, as the precalc leaves it when live play warms up: the warm-up's
  // own particle frames must not leave it filled from the generator's state of theirs.
  vornResetSpinTables();

  const uint32_t randomState = vornRandState;
  const bool spinFilled = vornSpinTablesFilled();
  const float* const songSpectrum = spectrum;
  const GLObjectsMade beforeWarmUp = vornGLObjectsMade();
  const int drawn = productionWarmUp();
  const GLObjectsMade afterWarmUp = vornGLObjectsMade();
  // Spiral, slides, title and cloud open and closed in the combinations the song has.
  EXPECT_GE(drawn, 6);
  // A page's progress figure counts on the frames announced before they are drawn.
  EXPECT_EQ(productionWarmUpFrames(), drawn);
  EXPECT_EQ(vornRandState, randomState) << "the warm-up moved the shared generator";
  EXPECT_EQ(vornSpinTablesFilled(), spinFilled) << "the warm-up left the spin table filled";
  EXPECT_EQ(spectrum, songSpectrum);
  if (shaders) {
    EXPECT_GT(afterWarmUp.programs, beforeWarmUp.programs) << "nothing was left to build?";
  }

  // Every frame of a run over the whole song, with the song's own spectrum: layers fade in and
  // out, the bass goes dark and bright, windows open and close.
  const int64_t frames = vornTestFrameAt(32.6, fps);
  std::vector<uint8_t> rgb;
  for (int64_t k = 0; k < frames; ++k) {
    offlineRenderFrame(k, fps, &rgb);
    const GLObjectsMade now = vornGLObjectsMade();
    ASSERT_EQ(now.programs, afterWarmUp.programs) << "a program was made at frame " << k;
    ASSERT_EQ(now.textures, afterWarmUp.textures) << "a texture was made at frame " << k;
  }

  // The run above filled the spin table on its own grid: the probe fills it again on its own.
  vornResetSpinTables();
  std::vector<uint8_t> after;
  offlineRenderFrame(probe, 60, &after);
  EXPECT_EQ(vornTestDifferingBytes(before, after), 0) << "the warm-up changed a frame";
}

}  // namespace

TEST(WarmUp, NothingIsMadeDuringThePieceWithShaders) { runWholeSong(true, 4); }

TEST(WarmUp, NothingIsMadeDuringThePieceTheFixedFunctionWay) { runWholeSong(false, 2); }
