// flashcheck on synthetic folders of frames with known answers: each case draws its frames
// (32x18 PNG, 60 fps unless it says otherwise), runs the program on them and reads its report.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analyser.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 32, kHeight = 18;

struct Rgb {
  uint8_t r, g, b;
};
using Picture = std::vector<Rgb>;  // kWidth x kHeight, row by row

// The 8-bit sRGB grey whose relative luminance is nearest to `luminance`.
uint8_t grey(double luminance) {
  int best = 0;
  for (int v = 1; v < 256; ++v)
    if (std::fabs(flashcheck::linearFromSrgb8(uint8_t(v)) - luminance) <
        std::fabs(flashcheck::linearFromSrgb8(uint8_t(best)) - luminance))
      best = v;
  return uint8_t(best);
}

double luminanceOf(uint8_t g) { return flashcheck::linearFromSrgb8(g); }

// A picture of `background` with the left `share` of its columns in `colour`.
Picture fill(Rgb background, Rgb colour, double share) {
  Picture p(size_t(kWidth) * kHeight, background);
  const int columns = int(std::lround(share * kWidth));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < columns; ++x) p[size_t(y) * kWidth + x] = colour;
  return p;
}

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0};
Rgb greyRgb(double luminance) {
  uint8_t g = grey(luminance);
  return {g, g, g};
}

// A square wave of `hertz` between `low` and `high` over `share` of the picture (on a `low`
// background): frame k shows `high` in the second half of each period.
std::function<Picture(int)> flash(double hertz, Rgb low, Rgb high, double share, int fps = 60) {
  return [=](int k) {
    const long halfPeriods = long(std::floor(k * 2.0 * hertz / fps + 1e-9));
    return fill(low, halfPeriods % 2 ? high : low, share);
  };
}

void writePng(const std::string& path, const Picture& picture, int width = kWidth) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(picture.size() / size_t(width));
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, picture.data(), 0, nullptr))
      << path << ": " << image.message;
}

std::string framesFolder(const std::string& name, int frames,
                         const std::function<Picture(int)>& draw) {
  const fs::path dir = fs::path(FLASHCHECK_WORK_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int k = 0; k < frames; ++k) {
    char file[32];
    std::snprintf(file, sizeof file, "frame%06d.png", k);
    writePng((dir / file).string(), draw(k));
  }
  return dir.string();
}

struct Result {
  int status = -1;
  std::string out;
};

Result run(const std::string& arguments) {
  Result r;
  const std::string command = std::string(FLASHCHECK_PROGRAM) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The figures of a report.
struct Figures {
  int worst = -1;
  double worstAt = -1;
  long failing = -1, extendedAll = -1, redFailing = -1, transitions = -1, redTransitions = -1;
  std::string failingSeconds;
};

Figures figures(const std::string& out) {
  Figures f;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    long beyond = 0;
    int redWorst = 0;
    double redAt = 0;
    char seconds[256] = "";
    std::sscanf(line.c_str(), "worst window: %d at %lf s", &f.worst, &f.worstAt);
    if (std::sscanf(line.c_str(), "failing frames: %ld in %*d s (%255[^)])", &f.failing, seconds) >= 1)
      f.failingSeconds = seconds;
    std::sscanf(line.c_str(), "extended frames: %ld beyond the failing ones, %ld in all", &beyond,
                &f.extendedAll);
    std::sscanf(line.c_str(), "red: %ld transitions, worst window %d at %lf s; failing frames: %ld",
                &f.redTransitions, &redWorst, &redAt, &f.redFailing);
    std::sscanf(line.c_str(), "transitions: %ld", &f.transitions);
  }
  return f;
}

// A white bar a quarter of the picture wide on black, a column further right each frame.
Picture movingBar(int k) {
  Picture p(size_t(kWidth) * kHeight, kBlack);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < 8; ++x) p[size_t(y) * kWidth + (k + x) % kWidth] = kWhite;
  return p;
}

// A checkerboard of single pixels that inverts at 5 Hz: every pixel flashes, half of them each
// way; 2 x 2 blocks of it average to the same grey on every frame.
Picture checkerboard(int k) {
  Picture p(size_t(kWidth) * kHeight);
  const int phase = int(std::floor(k * 10.0 / 60 + 1e-9)) % 2;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p[size_t(y) * kWidth + x] = (x + y + phase) % 2 ? kWhite : kBlack;
  return p;
}

// What a case expects; -1 leaves a figure unchecked.
struct Case {
  const char* name;
  int frames;
  std::function<Picture(int)> draw;
  const char* arguments;
  int status;
  int worst;
  long failing;
  long extended;  // in all
  long redFailing;
  const char* failingSeconds = nullptr;
};

TEST(Flashcheck, SyntheticFixtures) {
  const Rgb lowGrey = greyRgb(0.3), belowStep = greyRgb(0.39), aboveStep = greyRgb(0.42);
  const Rgb brightLow = greyRgb(0.85), darkEnough = greyRgb(0.75);
  // The fixtures' own levels are what their names say.
  ASSERT_LT(luminanceOf(belowStep.r) - luminanceOf(lowGrey.r), 0.1);
  ASSERT_GE(luminanceOf(aboveStep.r) - luminanceOf(lowGrey.r), 0.1);
  ASSERT_GE(luminanceOf(brightLow.r), 0.8);
  ASSERT_LT(luminanceOf(darkEnough.r), 0.8);

  // 5 Hz at 60 fps: transitions at frames 6, 12, 18, ...; the first second ending with ten of
  // them ends at frame 60 (1.000 s), the first failing window (seven) at frame 42.
  const std::vector<Case> cases = {
      {"full_2hz", 180, flash(2, kBlack, kWhite, 1), "", 0, 4, 0, 0, 0},
      {"full_5hz", 180, flash(5, kBlack, kWhite, 1), "", 1, 10, 138, 0, -1, "0-2"},
      // The same flash counted at 30 fps (every other frame): still ten in a second.
      {"full_5hz_step2", 180, flash(5, kBlack, kWhite, 1), "--step 2", 1, 10, 69, 0, -1},
      // Frame 0 at 100 s: the report's times are the song's.
      {"full_5hz_start", 180, flash(5, kBlack, kWhite, 1), "--start 100", 1, 10, 138, 0, -1,
       "100-102"},
      {"tenth_5hz", 180, flash(5, kBlack, kWhite, 0.1), "", 0, 0, 0, 0, 0},
      {"third_5hz", 180, flash(5, kBlack, kWhite, 0.3), "", 1, 10, 138, 0, 0},
      // Black to white in 2 s and back in 2 s: two transitions.
      {"slow_fade", 240,
       [](int k) {
         double t = k / 60.0, level = t < 2 ? t / 2 : (4 - t) / 2;
         return fill(greyRgb(level), kBlack, 0);
       },
       "", 0, 1, 0, 0, 0},
      {"grey_085_100_5hz", 180, flash(5, brightLow, kWhite, 1), "", 0, 0, 0, 0, 0},
      {"grey_075_100_5hz", 180, flash(5, darkEnough, kWhite, 1), "", 1, 10, 138, 0, 0},
      {"grey_below_step_5hz", 180, flash(5, lowGrey, belowStep, 1), "", 0, 0, 0, 0, 0},
      {"grey_above_step_5hz", 180, flash(5, lowGrey, aboveStep, 1), "", 1, 10, 138, 0, 0},
      // Saturated red on black fails as red (its luminance step of 0.21 also as a flash).
      {"red_5hz", 180, flash(5, kBlack, kRed, 1), "", 1, 10, 138, 0, 138},
      // Pink is red for less than 80 % of its light (70 %): a flash, but not a red one.
      {"pink_5hz", 180, flash(5, kBlack, Rgb{255, 128, 128}, 1), "", 1, 10, 138, 0, 0},
      {"red_tenth_5hz", 180, flash(5, kBlack, kRed, 0.1), "", 0, 0, 0, 0, 0},
      // 2.5 Hz: five transitions a second, within the limit, but extended flashing once it has
      // gone on over four of the last five seconds; 2 Hz (four a second) is extended too.
      {"full_2_5hz_8s", 480, flash(2.5, kBlack, kWhite, 1), "", 1, 5, 0, 193, 0},
      {"full_2hz_8s", 480, flash(2, kBlack, kWhite, 1), "", 1, 4, 0, 181, 0},
      // A white bar a quarter of the picture wide sweeping across it at a column a frame
      // changes an eighth of the picture a frame: motion, not a flash.
      {"moving_bar", 180,
       movingBar,
       "", 0, 0, 0, 0, 0},
      // Gathered since the picture's last transition instead, the bar's edges add up to a
      // quarter of the picture every eight frames: the sweep reads as 7.5 transitions a second.
      {"moving_bar_gathered", 180,
       movingBar,
       "--gather 0", 1, -1, -1, 0, 0},
      {"checkerboard_5hz", 180, checkerboard, "", 1, 10, 138, 0, 0},
      {"checkerboard_5hz_downscale2", 180, checkerboard, "--downscale 2", 0, 0, 0, 0, 0},
      // In 4 x 4 blocks (8 x 4 of them, the last two rows dropped) a flash over 12 of the 32
      // columns covers 3 of the 8 columns of blocks: still a flash.
      {"three_eighths_5hz_downscale4", 180, flash(5, kBlack, kWhite, 0.375), "--downscale 4", 1, 10,
       138, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = framesFolder(c.name, c.frames, c.draw);
    const Result r = run(dir + " " + c.arguments);
    const Figures f = figures(r.out);
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.worst >= 0) {
      EXPECT_EQ(f.worst, c.worst) << r.out;
    }
    if (c.failing >= 0) {
      EXPECT_EQ(f.failing, c.failing) << r.out;
    }
    if (c.extended >= 0) {
      EXPECT_EQ(f.extendedAll, c.extended) << r.out;
    }
    if (c.redFailing >= 0) {
      EXPECT_EQ(f.redFailing, c.redFailing) << r.out;
    }
    if (c.failingSeconds) {
      EXPECT_EQ(f.failingSeconds, c.failingSeconds) << r.out;
    }
  }
}

TEST(Flashcheck, WorstWindowTime) {
  const std::string dir = framesFolder("worst_time", 180, flash(5, kBlack, kWhite, 1));
  Figures f = figures(run(dir).out);
  EXPECT_EQ(f.worst, 10);
  EXPECT_NEAR(f.worstAt, 1.0, 1e-6);
  EXPECT_EQ(f.transitions, 29);
  f = figures(run(dir + " --start 100 --step 2").out);
  EXPECT_NEAR(f.worstAt, 101.0, 1e-6);
}

// Input that cannot be read: status 2 and a message that names the fault.
TEST(Flashcheck, UnreadableInput) {
  const fs::path base = fs::path(FLASHCHECK_WORK_DIR) / "unreadable";
  fs::remove_all(base);
  fs::create_directories(base / "empty");
  const std::string gap = framesFolder("unreadable_gap", 3, flash(2, kBlack, kWhite, 1));
  fs::remove(fs::path(gap) / "frame000001.png");
  const std::string corrupt = framesFolder("unreadable_corrupt", 3, flash(2, kBlack, kWhite, 1));
  std::ofstream(fs::path(corrupt) / "frame000002.png") << "not a picture";
  const std::string resized = framesFolder("unreadable_resized", 3, flash(2, kBlack, kWhite, 1));
  writePng((fs::path(resized) / "frame000002.png").string(), Picture(16 * 9, kWhite), 16);
  struct Bad {
    std::string arguments, says;
  } bad[] = {
      {(base / "none").string(), "is not a folder"},
      {(base / "empty").string(), "no frameNNNNNN.png"},
      {gap, "frame 1 is missing"},
      {corrupt, "cannot read"},
      {resized, "is 16x9 where the first frame is 32x18"},
      {gap + " --step 0", "--step"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.arguments);
    const Result r = run(b.arguments);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(b.says), std::string::npos) << r.out;
  }
  const Result help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--step"), std::string::npos) << help.out;
}

}  // namespace
