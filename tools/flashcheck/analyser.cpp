/*
 * Turns RGB frames into block averages of luminance and saturated red, then finds moments when
 * enough of the picture swings brighter or darker. Analysis passes each reduced frame to two
 * Detectors, one for luminance and one for red, and records the signed transitions they return
 * with the frame's index. Detectors carry state from frame to frame, so frames must arrive in time
 * order and at one size. Once the last frame is in, finish() counts transitions over sliding
 * windows and sets the per-frame flags that Report::passes() reads.
 */
#include "analyser.h"

#include <algorithm>
#include <cmath>

namespace flashcheck {

float linearFromSrgb8(uint8_t value) {
  static const std::vector<float> table = [] {
    std::vector<float> t(256);
    for (int i = 0; i < 256; ++i) {
      double c = i / 255.0;
      // The curve is linear near black and a power above it: 10 gives 0.0392 and takes the
      // division, 11 gives 0.0431 and takes the power.
      t[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table[value];
}

namespace {

// Inputs are linear light. For example, r 0.5 with g and b at 0.05 sums to 0.6; 0.5 reaches 80 %
// of that (0.48), so red becomes 320 * 0.4 = 128.
void reducePixel(double r, double g, double b, float* luminance, float* red) {
  *luminance = float(0.2126 * r + 0.7152 * g + 0.0722 * b);
  double sum = r + g + b;
  // Saturated red: at least 80 % of the light is red.
  *red = (sum > 0 && r >= 0.8 * sum) ? float(std::max(0.0, 320.0 * (r - g - b))) : 0.0f;
}

}  // namespace

// Averages n by n blocks in linear light, before the luminance and red formulas are applied.
// Columns and rows that don't fill a block are dropped: a width of 1921 with n = 4 gives 480
// columns and ignores the last pixel.
Frame reduceFrame(const uint8_t* rgb, int width, int height, int downscale) {
  Frame frame;
  int n = std::max(1, downscale);
  int columns = width / n, rows = height / n;
  frame.luminance.resize(size_t(columns) * rows);
  frame.red.resize(frame.luminance.size());
  const double blockArea = double(n) * n;
  for (int by = 0; by < rows; ++by) {
    for (int bx = 0; bx < columns; ++bx) {
      double r = 0, g = 0, b = 0;
      for (int y = by * n; y < by * n + n; ++y) {
        const uint8_t* p = rgb + (size_t(y) * width + size_t(bx) * n) * 3;
        for (int x = 0; x < n; ++x, p += 3) {
          r += linearFromSrgb8(p[0]);
          g += linearFromSrgb8(p[1]);
          b += linearFromSrgb8(p[2]);
        }
      }
      size_t i = size_t(by) * columns + bx;
      reducePixel(r / blockArea, g / blockArea, b / blockArea, &frame.luminance[i], &frame.red[i]);
    }
  }
  return frame;
}

// The histories keep at least one slot even when gather_ is 0, because feed() writes to slot 0 in
// that mode.
Detector::Detector(double step, double darkerBelow, double area, int gatherFrames)
    : step_(step), darkerBelow_(darkerBelow), area_(area), gather_(std::max(0, gatherFrames)),
      risingHistory_(size_t(std::max(1, gather_)), 0.0),
      fallingHistory_(size_t(std::max(1, gather_)), 0.0) {}

// Returns 1 for a brighter transition of the picture, -1 for a darker one, 0 for none. The first
// frame only sets the starting levels; later frames must have as many values, since swings_ is
// sized once.
int Detector::feed(const std::vector<float>& values) {
  ++frame_;
  const size_t slot = gather_ ? size_t(frame_ % gather_) : 0;
  if (swings_.empty()) {
    swings_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      Swing& s = swings_[i];
      s.extreme = s.base = s.low = s.high = values[i];
    }
    risingHistory_[slot] = fallingHistory_[slot] = 0;
    risingNow_ = fallingNow_ = 0;
    return 0;
  }
  long rising = 0, falling = 0;
  const float step = float(step_);
  for (size_t i = 0; i < values.size(); ++i) {
    Swing& s = swings_[i];
    const float v = values[i];
    // Until a first swing, both extremes are tracked, so slow drift adds up: with a step of 0.1,
    // the values 0.20, 0.25, 0.32 start a rise from base 0.20.
    if (s.direction == 0) {
      s.low = std::min(s.low, v);
      s.high = std::max(s.high, v);
      if (v - s.low >= step) {
        s.direction = 1, s.base = s.low, s.extreme = v;
      } else if (s.high - v >= step) {
        s.direction = -1, s.base = s.high, s.extreme = v;
      } else {
        continue;
      }
    } else if (s.direction > 0) {
      if (v > s.extreme) {
        s.extreme = v;
      } else if (s.extreme - v >= step) {
        // Back by a whole step from the peak: a falling swing that begins at the peak.
        s.direction = -1, s.base = s.extreme, s.extreme = v, s.counted = false;
      }
    } else {
      if (v < s.extreme) {
        s.extreme = v;
      } else if (v - s.extreme >= step) {
        s.direction = 1, s.base = s.extreme, s.extreme = v, s.counted = false;
      }
    }
    // A swing makes its transition once: when it has covered a step with its darker state
    // below the limit (a swing that starts bright may qualify only as it goes on down).
    if (!s.counted && std::fabs(s.extreme - s.base) >= step &&
        std::min(s.extreme, s.base) < darkerBelow_) {
      s.counted = true;
      (s.direction > 0 ? rising : falling) += 1;
    }
  }
  const double count = double(values.size());
  risingNow_ = rising / count;
  fallingNow_ = falling / count;
  risingHistory_[slot] = risingNow_;
  fallingHistory_[slot] = fallingNow_;

  // The pixels' transitions of the last gather_ frames, and none that a transition of the
  // picture has used already.
  double up = 0, down = 0;
  // With no gathering time, fractions accumulate without a time limit until the picture's next
  // transition clears them.
  if (gather_ == 0) {
    up = risingSince_ += risingNow_;
    down = fallingSince_ += fallingNow_;
  }
  // With gather_ 3 at frame 10, this adds frames 8 to 10; if the last transition was at frame 9,
  // only frame 10 counts.
  for (long m = std::max(frame_ - gather_ + 1, lastTransition_ + 1); gather_ && m <= frame_; ++m) {
    up += risingHistory_[size_t(m % gather_)];
    down += fallingHistory_[size_t(m % gather_)];
  }
  // The small margin keeps rounding in the summed fractions from missing an area that is met
  // exactly.
  const double least = area_ - 1e-9;
  // Reported directions must alternate, so a second rise is held back until a fall has been
  // reported.
  const bool upOk = up >= least && lastDirection_ != 1;
  const bool downOk = down >= least && lastDirection_ != -1;
  int direction = 0;
  if (upOk && downOk)
    direction = up >= down ? 1 : -1;  // only before the first transition
  else if (upOk)
    direction = 1;
  else if (downOk)
    direction = -1;
  if (direction != 0) {
    lastDirection_ = direction;
    lastTransition_ = frame_;
    risingSince_ = fallingSince_ = 0;
  }
  return direction;
}

namespace {

// A positive time yields at least one frame, because 0 selects the unlimited accumulation in
// Detector::feed.
int gatherFrames(double seconds, double framesPerSecond) {
  return seconds <= 0 ? 0 : std::max(1, int(std::lround(seconds * framesPerSecond)));
}

}  // namespace

// The flags are filled by Analysis::finish(); empty vectors count as passing.
bool Report::passes() const {
  auto any = [](const std::vector<bool>& v) { return std::find(v.begin(), v.end(), true) != v.end(); };
  return !any(failing) && !any(redFailing) && !any(extended);
}

// The red detector's darker limit of 1e30 lies far above any red value, so only the step and area
// decide there.
Analysis::Analysis(double framesPerSecond, double startSeconds, const Limits& limits)
    : limits_(limits),
      windowFrames_(std::max(1, int(std::lround(framesPerSecond)))),
      general_(limits.luminanceStep, limits.darkerBelow, limits.area,
               gatherFrames(limits.gatherSeconds, framesPerSecond)),
      red_(limits.redStep, 1e30, limits.area, gatherFrames(limits.gatherSeconds, framesPerSecond)) {
  report_.framesPerSecond = framesPerSecond;
  report_.startSeconds = startSeconds;
}

void Analysis::feed(const Frame& frame) {
  const long n = report_.frames++;
  if (int d = general_.feed(frame.luminance)) report_.general.push_back({n, d});
  if (int d = red_.feed(frame.red)) report_.red.push_back({n, d});
}

namespace {

// Transitions in the window of `frames` frames ending at each frame.
std::vector<int> windows(const std::vector<Transition>& transitions, long count, int frames) {
  std::vector<int> at(size_t(count), 0), window(size_t(count), 0);
  for (const Transition& t : transitions) at[size_t(t.frame)] += 1;
  int running = 0;
  for (long n = 0; n < count; ++n) {
    running += at[size_t(n)];
    // The frame leaving the window is subtracted: with 3 frames and transitions at 0 and 2, the
    // counts run 1, 1, 2, 1.
    if (n >= frames) running -= at[size_t(n - frames)];
    window[size_t(n)] = running;
  }
  return window;
}

}  // namespace

Report Analysis::finish() {
  Report& r = report_;
  r.window = windows(r.general, r.frames, windowFrames_);
  r.redWindow = windows(r.red, r.frames, windowFrames_);
  r.failing.assign(size_t(r.frames), false);
  r.redFailing.assign(size_t(r.frames), false);
  r.extended.assign(size_t(r.frames), false);
  const long span = std::max(1L, std::lround(limits_.extendedSeconds * r.framesPerSecond));
  // The subtraction keeps a product a hair above 240 from being rounded up to 241.
  const long needed = long(std::ceil(limits_.extendedShare * span - 1e-9));
  long flashing = 0;  // frames of the last `span` whose windows count towards extended
  for (long n = 0; n < r.frames; ++n) {
    // Strictly above: a window holding exactly failAbove transitions does not fail.
    r.failing[size_t(n)] = r.window[size_t(n)] > limits_.failAbove;
    r.redFailing[size_t(n)] = r.redWindow[size_t(n)] > limits_.failAbove;
    flashing += r.window[size_t(n)] >= limits_.extendedAtLeast;
    // Must repeat the test used when the frame was added, or the running count would drift. Early
    // frames have less history but still face the full `needed`.
    if (n >= span) flashing -= r.window[size_t(n - span)] >= limits_.extendedAtLeast;
    r.extended[size_t(n)] = flashing >= needed;
  }
  return r;
}

}  // namespace flashcheck
