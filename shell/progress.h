// Progress of long runs (captures, the contact sheet, the timedemo, shards, the join, the
// --jobs parent) on stderr: on a terminal a bar with ETA redrawn in place; into a log file or
// a pipe whole lines, one as the first frame is done, then one for every tenth of the run at
// most and never two within a few seconds, so that a whole-song capture's log holds a handful of lines, not thousands of
// carriage-return redraws.
#pragma once
#include <cstdint>

struct VornProgress {
  const char* what = "";     // "capture", "timedemo", "shard 2/4", ...
  int64_t total = 0;         // frames
  double started = 0.0;      // seconds on the steady clock
  double lastShown = -1.0;   // when the bar or the last line was written; -1: never
  int64_t lastLineDone = -1; // the count the last line showed; -1: none yet
  bool lines = false;        // whole lines (stderr is no terminal) instead of the bar
};

// Starts the clock; lines or bar from whether stderr is a terminal (VORN_PROGRESS=bar: the bar
// whatever it is).
void vornProgressStart(VornProgress* progress, const char* what, int64_t total);
// Shows that `done` of the total frames are done, if it is time to.
void vornProgressShow(VornProgress* progress, int64_t done);

// The rules, pure for the tests. Seconds between two lines at least:
constexpr double vornProgressLineGap = 3.0;
// Whether a line is due for `done` at `now`: the first frame and the last one always get one
// (once); otherwise the run must have entered a tenth that the last line did not show, and the
// last line be at least vornProgressLineGap old. At most 12 lines, however long the run.
bool vornProgressLineDue(const VornProgress& progress, int64_t done, double now);
// The line without its end: "vorn: WHAT 40% 1200/3000 frames, 1:02 elapsed, ETA 1:33".
void vornProgressLineText(const VornProgress& progress, int64_t done, double now, char* text,
                          int size);
