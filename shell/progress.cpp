// Progress on stderr: see shell/progress.h.
#include "shell/progress.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The tenth of the run that `done` lies in: 0 to 10.
int64_t tenthOf(int64_t done, int64_t total) { return total > 0 ? 10 * done / total : 10; }

void formatMinutes(double seconds, char* text, int size) {
  int whole = static_cast<int>(seconds + 0.5);
  std::snprintf(text, size, "%d:%02d", whole / 60, whole % 60);
}

// The bar of a terminal, redrawn at most four times a second (and at the end).
void drawBar(VornProgress* progress, int64_t done, double now) {
  if (done < progress->total && now - progress->lastShown < 0.25) return;
  progress->lastShown = now;
  const int64_t total = progress->total;
  const int width = 30;
  int filled = total > 0 ? static_cast<int>(width * done / total) : width;
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
  bar[width] = '\0';
  // No estimate before the first frame: the start-up says nothing about the frames.
  char eta[32] = "-:--";
  if (done > 0) formatMinutes((now - progress->started) * (total - done) / done, eta, sizeof eta);
  std::fprintf(stderr, "\rvorn: %s [%s] %3d%% %lld/%lld frames, ETA %s ", progress->what, bar,
               total > 0 ? static_cast<int>(100 * done / total) : 100,
               static_cast<long long>(done), static_cast<long long>(total), eta);
  if (done >= total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

}  // namespace

void vornProgressStart(VornProgress* progress, const char* what, int64_t total) {
  *progress = VornProgress();
  progress->what = what;
  progress->total = total;
  progress->started = steadySeconds();
  // VORN_PROGRESS=bar keeps the bar in a file too, for a script that samples the frame count
  // as the run goes (scripts/soak).
  const char* asked = std::getenv("VORN_PROGRESS");
  progress->lines = !platformStderrIsTerminal() && !(asked && std::strcmp(asked, "bar") == 0);
}

bool vornProgressLineDue(const VornProgress& progress, int64_t done, double now) {
  if (done >= progress.total) return progress.lastLineDone < progress.total;
  // The first frame: the log shows that the frames have begun, with a first estimate.
  if (progress.lastLineDone < 0) return done > 0;
  if (tenthOf(done, progress.total) <= tenthOf(progress.lastLineDone, progress.total))
    return false;
  return now - progress.lastShown >= vornProgressLineGap;
}

void vornProgressLineText(const VornProgress& progress, int64_t done, double now, char* text,
                          int size) {
  const int64_t total = progress.total;
  char elapsed[32], eta[32] = "-:--";
  formatMinutes(now - progress.started, elapsed, sizeof elapsed);
  if (done > 0) formatMinutes((now - progress.started) * (total - done) / done, eta, sizeof eta);
  std::snprintf(text, size, "vorn: %s %d%% %lld/%lld frames, %s elapsed, ETA %s", progress.what,
                total > 0 ? static_cast<int>(100 * done / total) : 100,
                static_cast<long long>(done), static_cast<long long>(total), elapsed, eta);
}

void vornProgressShow(VornProgress* progress, int64_t done) {
  const double now = steadySeconds();
  if (!progress->lines) {
    drawBar(progress, done, now);
    return;
  }
  if (!vornProgressLineDue(*progress, done, now)) return;
  char text[256];
  vornProgressLineText(*progress, done, now, text, sizeof text);
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  progress->lastShown = now;
  progress->lastLineDone = done;
}
