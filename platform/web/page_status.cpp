// What the page (and its tests) may read of a running program: the start-up's progress, the
// song clock as the production reads it, in seconds, the pause mode's frozen position included,
// and whether the pause mode is on (the page's Pause control says Resume then).
#include <emscripten.h>

#include "engine/render/loadingbar.h"
#include "music/songclock.h"
#include "shell/shell.h"

// -1 until the music has started.
extern "C" EMSCRIPTEN_KEEPALIVE double vornWebSongSeconds() {
  if (!playbackStarted || songTempo <= 0.0f) return -1.0;
  // Patterns of 16 beats: the clock's own conversion, without the pause mode's sleep.
  if (pauseTime != 0.0f) return static_cast<double>(pauseTime) * 16.0 / songTempo * 60.0;
  return static_cast<double>(vornSongFrame()) / 44100.0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int vornWebPaused() { return pauseTime != 0.0f ? 1 : 0; }

// The start-up's progress: the loading steps drawn so far, of those it draws in all (the bar's
// own, then one a warm-up frame), for the page's progress figure while its dialog shows.
extern "C" EMSCRIPTEN_KEEPALIVE int vornWebLoadingSteps() { return loadingSteps; }
extern "C" EMSCRIPTEN_KEEPALIVE int vornWebLoadingStepsInAll() {
  return loadingStepsInAll;
}
