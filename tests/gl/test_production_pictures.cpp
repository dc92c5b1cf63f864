// Whole frames of the production, offscreen at 640x480 with the 4:3 aspect (a 640x360 picture
// between two black bars of 60 rows).
//
// A layer is "present" in a frame when replacing its texture by a transparent black one
// changes the frame, and "absent" when the frame stays identical to the pixel. Frames are
// rendered as a 60 fps capture renders them, so two renderings of one frame are identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/offline.h"
#include "engine/render/compositor.h"
#include "production/production.h"
#include "shell/options.h"
#include "support/glcontext.h"

namespace {

const int width = 640, height = 480, fps = 60;

// The 60 fps frame at or after a song position given in patterns.
int64_t frameAt(double patterns) {
  double seconds = patterns * 16.0 * 60.0 / 130.0;
  return offlineFrameAtOrAfter(static_cast<int64_t>(std::llround(seconds * 44100.0)), fps);
}

struct Picture {
  std::vector<uint8_t> rgb;
  double mean() const {
    double sum = 0;
    for (uint8_t v : rgb) sum += v;
    return sum / rgb.size();
  }
};

Picture render(int64_t k) {
  Picture p;
  offlineRenderFrame(k, fps, &p.rgb);
  return p;
}

void save(const Picture& p, const std::string& name) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    rgba[4 * i] = p.rgb[3 * i];
    rgba[4 * i + 1] = p.rgb[3 * i + 1];
    rgba[4 * i + 2] = p.rgb[3 * i + 2];
    rgba[4 * i + 3] = 255;
  }
  vornTestWritePng(vornTestOutputPath(name), rgba.data(), width, height);
}

long differingBytes(const Picture& a, const Picture& b) {
  long n = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
  return n;
}

class ProductionPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* data = std::getenv("VORN_DATA_DIR");
    vornOptions.dataDir = data ? data : VORN_TEST_SOURCE_DIR "/../data";
    offlineSessionOpen(width, height, 4.0f / 3.0f);
  }
};

}  // namespace

TEST_F(ProductionPictures, LetterboxRowsStayBlack) {
  for (double t : {1.5, 5.0, 12.0625}) {
    Picture p = render(frameAt(t));
    const size_t row = width * 3;
    long lit = 0;
    for (int y = 0; y < 60; ++y)
      for (size_t x = 0; x < row; ++x)
        lit += p.rgb[y * row + x] != 0 || p.rgb[(height - 1 - y) * row + x] != 0;
    EXPECT_EQ(lit, 0) << "t " << t;
    // The picture between the bars is not black.
    double inside = 0;
    for (int y = 60; y < 420; ++y)
      for (size_t x = 0; x < row; ++x) inside += p.rgb[y * row + x];
    EXPECT_GT(inside / (360.0 * row), 2.0) << "t " << t;
  }
}

TEST_F(ProductionPictures, LayersAppearInTheirWindows) {
  struct Case {
    const char* name;
    double patterns;
    Texture** slots;
    int slotCount;
    bool present;
  } cases[] = {
      {"title", 1.5, &titleImage, 1, true},
      {"title", 2.5, &titleImage, 1, true},
      {"title", 3.0, &titleImage, 1, false},
      {"slide b3", 2.0, &slideImages[2], 1, true},
      {"slides", 2.5, slideImages, 6, false},
      {"spiral", 12.0625, &spiralImage, 1, true},
      {"spiral", 20.0625, &spiralImage, 1, true},
      {"spiral", 12.0, &spiralImage, 1, false},  // window open, alpha negative
      {"spiral", 16.0625, &spiralImage, 1, false},
      {"spiral", 30.0625, &spiralImage, 1, false},
      {"cloud", 4.0, &dustAtlas, 1, true},
      {"cloud", 8.0, &dustAtlas, 1, false},
  };
  for (const Case& c : cases) {
    const int64_t k = frameAt(c.patterns);
    Picture with = render(k);
    std::vector<Texture*> kept(c.slots, c.slots + c.slotCount);
    for (int i = 0; i < c.slotCount; ++i) c.slots[i] = cloudTexture;  // transparent black
    Picture without = render(k);
    for (int i = 0; i < c.slotCount; ++i) c.slots[i] = kept[i];
    long changed = differingBytes(with, without);
    std::string name = std::string(c.name) + " at " + std::to_string(c.patterns);
    if (c.present) {
      EXPECT_GT(changed, 2000) << name << " should show";
    } else {
      EXPECT_EQ(changed, 0) << name << " should not show";
    }
    std::string file = c.name;
    for (char& ch : file)
      if (ch == ' ') ch = '_';
    save(with, "production_" + file + "_" + std::to_string(c.patterns) + ".png");
  }
}

TEST_F(ProductionPictures, SameFrameTwiceIsIdentical) {
  const int64_t k = frameAt(5.25);
  Picture a = render(k);
  render(frameAt(13.0));
  Picture b = render(k);
  EXPECT_EQ(differingBytes(a, b), 0);
  EXPECT_GT(a.mean(), 2.0);
}

namespace {
double psnr(const Picture& a, const Picture& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * a.rgb.size() / sum);
}

// The title, a slide, the particle cloud, the spiral, the late section with the green copy.
const double framePositions[] = {1.5, 2.02, 4.6, 12.0625, 25.5, 26.5625};
}  // namespace

TEST_F(ProductionPictures, ShadersDrawTheFixedFunctionFrames) {
  for (double t : framePositions) {
    const int64_t k = frameAt(t);
    vornTestComposeWithShaders(false);
    const Picture fixed = render(k);
    vornTestComposeWithShaders(true);
    ASSERT_TRUE(vornComposeWithShaders());
    const long passes = vornCompositorCounters().shaderPasses;
    const Picture shaders = render(k);
    // The layers, the glow's first step, the sum of its small levels, the stack with the
    // title and the grain.
    EXPECT_EQ(vornCompositorCounters().shaderPasses, passes + 4) << "t " << t;
    int largest = 0;
    for (size_t i = 0; i < fixed.rgb.size(); ++i)
      largest = std::max(largest, std::abs(fixed.rgb[i] - shaders.rgb[i]));
    const double db = psnr(fixed, shaders);
    std::printf("t %-8g shaders against the fixed function: %.1f dB, largest difference %d\n", t,
                db, largest);
    // The small levels reach the view through level 2's size: a step or two where they change
    // fast (the spiral's bright rings), nowhere near visible. Everything else matches to the
    // rounding (1.5p, the dark title card, stays within a step).
    EXPECT_GE(db, 48.0) << "t " << t;
    EXPECT_LE(largest, 16) << "t " << t;
    EXPECT_GT(shaders.mean(), 2.0) << "t " << t;
  }
}

TEST_F(ProductionPictures, SceneDrawnWhereLayersReadGivesTheWholeScenesFrames) {
  for (bool shaders : {false, true}) {
    vornTestComposeWithShaders(shaders);
    for (double t : framePositions) {
      const int64_t k = frameAt(t);
      sceneWhereLayersRead = false;
      const Picture whole = render(k);
      sceneWhereLayersRead = true;
      const Picture read = render(k);
      EXPECT_EQ(differingBytes(whole, read), 0) << "t " << t << (shaders ? " shaders" : " fixed");
    }
  }
}
