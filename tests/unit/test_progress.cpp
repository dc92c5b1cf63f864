// Progress written into a log: which frames get a line, and what it says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/progress.h"

namespace {

// Replays a run of `total` frames, frame k done at started + k * secondsPerFrame, through the
// line rules as vornProgressShow applies them; returns the frame counts that got a line.
std::vector<int64_t> linesOfRun(int64_t total, double secondsPerFrame) {
  VornProgress progress;
  progress.what = "capture";
  progress.total = total;
  progress.started = 100.0;
  progress.lines = true;
  std::vector<int64_t> shown;
  for (int64_t done = 1; done <= total; ++done) {
    const double now = progress.started + done * secondsPerFrame;
    if (!vornProgressLineDue(progress, done, now)) continue;
    shown.push_back(done);
    progress.lastShown = now;
    progress.lastLineDone = done;
  }
  return shown;
}

TEST(ProgressLines, OneLineATenthAtMostAndNeverTwoWithinTheGap) {
  struct Case {
    const char* what;
    int64_t total;
    double secondsPerFrame;
    std::vector<int64_t> lines;
  };
  const std::vector<Case> cases = {
      // The whole song at 60 fps, 0.5 s a frame: the first frame, each tenth, the end.
      {"a whole-song capture", 14760, 0.5,
       {1, 1476, 2952, 4428, 5904, 7380, 8856, 10332, 11808, 13284, 14760}},
      // Fast frames: the tenths come quicker than the gap allows, so some are merged.
      {"fast frames (0.01 s)", 1000, 0.01, {1, 301, 601, 901, 1000}},
      {"one frame", 1, 5.0, {1}},
      {"three frames, slow", 3, 10.0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int64_t> lines = linesOfRun(c.total, c.secondsPerFrame);
    EXPECT_EQ(lines, c.lines);
    EXPECT_LE(lines.size(), 12u);  // a log of a handful of lines, whatever the length
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.total);  // the end is always shown
  }
}

TEST(ProgressLines, TextNamesTheRunFramesTimeAndEstimate) {
  VornProgress progress;
  progress.what = "timedemo";
  progress.total = 3000;
  progress.started = 10.0;
  char text[256];
  vornProgressLineText(progress, 1200, 10.0 + 62.0, text, sizeof text);
  EXPECT_EQ(std::string(text), "vorn: timedemo 40% 1200/3000 frames, 1:02 elapsed, ETA 1:33");
  vornProgressLineText(progress, 0, 10.0, text, sizeof text);
  EXPECT_EQ(std::string(text), "vorn: timedemo 0% 0/3000 frames, 0:00 elapsed, ETA -:--");
}

}  // namespace
