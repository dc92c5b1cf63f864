// A broadcast-style flash analyser: general flashes and saturated red flashes of a sequence of
// frames, counted on the whole picture, pixel by pixel.
//
// Numeric contract (what the tool and its tests hold it to):
//   - relative luminance L = 0.2126 R + 0.7152 G + 0.0722 B of linearised sRGB, 0 to 1;
//   - red value Q = 320 (R - G - B) where R / (R + G + B) >= 0.8 (linear), else 0 (0 to 320);
//   - a pixel makes a transition when its value has moved by at least 0.1 (L) or 20 (Q) from
//     its last extreme, away from it; for L the darker of the two states must be below 0.8;
//   - the picture makes a transition when the pixels that made one in the same direction within
//     the last 1/30 s (and since the picture's previous transition) cover at least 25 % of it,
//     and that direction is the opposite of the picture's previous transition (or the first);
//   - a frame fails when the one second of frames ending at it holds more than 6 transitions;
//     red transitions are counted and judged apart from the general ones, by the same limit;
//   - a frame is extended flashing when, over the five seconds ending at it, at least four
//     seconds' worth of frames have windows of 4 or more general transitions.
#pragma once

#include <cstdint>
#include <vector>

namespace flashcheck {

// One frame reduced to what the analysis reads: per pixel (or block) luminance and red value.
struct Frame {
  std::vector<float> luminance;  // 0..1
  std::vector<float> red;        // 0..320
};

// Linear light of an 8-bit sRGB channel.
float linearFromSrgb8(uint8_t value);

// Reduces an RGB (8 bits a channel, rows without padding) picture; downscale N averages the
// linear colours of N x N blocks (the last partial row and column of blocks are dropped).
Frame reduceFrame(const uint8_t* rgb, int width, int height, int downscale);

struct Limits {
  double luminanceStep = 0.1;   // a transition's least change of L
  double darkerBelow = 0.8;     // the darker state of an L transition must be below this
  double redStep = 20.0;        // a transition's least change of Q
  double area = 0.25;           // the least fraction of the picture that makes a transition
  // Pixels' transitions this close in time count together towards a transition of the
  // picture; 0: all of them since the picture's last transition.
  double gatherSeconds = 1.0 / 30;
  int failAbove = 6;            // transitions in one second
  int extendedAtLeast = 4;      // transitions in one second that count towards extended
  double extendedSeconds = 5.0;
  double extendedShare = 0.8;   // of extendedSeconds
};

// Per-pixel swing tracker: the state of one value of one pixel.
struct Swing {
  float extreme = 0, base = 0;  // furthest value of the current swing, and where it began
  float low = 0, high = 0;      // before the first swing: the range seen so far
  int8_t direction = 0;         // +1 rising, -1 falling, 0 no swing yet
  bool counted = false;         // the current swing has made its transition already
};

// The transition detector of one value (L or Q) over the whole picture.
class Detector {
 public:
  // gatherFrames 0: gathers every pixel's transition since the picture's last one.
  Detector(double step, double darkerBelow, double area, int gatherFrames);
  // Feeds the next frame's values; returns +1 or -1 when the picture makes a transition now.
  int feed(const std::vector<float>& values);
  // Fractions of the picture whose pixels made a rising or falling transition on the frame
  // last fed (before the gathering).
  double risingArea() const { return risingNow_; }
  double fallingArea() const { return fallingNow_; }

 private:
  double step_, darkerBelow_, area_;
  int gather_;
  std::vector<Swing> swings_;
  long frame_ = -1, lastTransition_ = -1000000;
  int lastDirection_ = 0;
  std::vector<double> risingHistory_, fallingHistory_;  // per frame, ring of gather_ frames
  double risingSince_ = 0, fallingSince_ = 0;           // since the last transition
  double risingNow_ = 0, fallingNow_ = 0;
};

struct Transition {
  long frame;
  int direction;
};

struct Report {
  double framesPerSecond = 60;  // of the analysed frames
  double startSeconds = 0;      // time of analysed frame 0
  long frames = 0;
  std::vector<Transition> general, red;
  std::vector<int> window, redWindow;  // transitions in the second ending at each frame
  std::vector<bool> failing, redFailing, extended;
  double timeOf(long frame) const { return startSeconds + frame / framesPerSecond; }
  bool passes() const;
};

// The analysis of one sequence: frames fed in order, then the report.
class Analysis {
 public:
  Analysis(double framesPerSecond, double startSeconds, const Limits& limits = Limits());
  void feed(const Frame& frame);
  Report finish();

 private:
  Limits limits_;
  Report report_;
  int windowFrames_;
  Detector general_, red_;
};

}  // namespace flashcheck
