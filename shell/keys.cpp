// Event handling for the display window: what the window procedure of a Windows program does.
#include "shell/keys.h"

#include <cmath>
#include <cstdint>

#include "music/songclock.h"
#include "shell/display.h"
#include "shell/shell.h"

// Page Up / Page Down: to the start of the previous / next whole pattern. The pattern number is
// taken as a 32-bit integer and turned back into a SongTime for the seek. Key repeat gives one
// seek per repeated key-down. A target before the start lands on 0 (the audio layer clamps).
static void seekPatterns(int offset) {
  SongTime t = vornSongTime();
  int32_t pattern = static_cast<int32_t>(std::floor(t));
  vornSongSeek(static_cast<SongTime>(pattern + offset));
}

static void handleKey(PlatformKey key) {
  switch (key) {
    case keyEscape:
      ++quitRequests;
      break;
    case keyPause:
      // 0 means "running": pausing at exactly 0.0 leaves the clock running.
      pauseTime = pauseTime != 0.0f ? 0.0f : vornSongTime();
      break;
    case keyPageUp:
      seekPatterns(-1);
      break;
    case keyPageDown:
      seekPatterns(+1);
      break;
    case keyHome:
      vornSongSeek(0.0f);
      break;
    default:
      break;
  }
}

void vornHandleEvent(const PlatformEvent& event) {
  switch (event.type) {
    case eventKeyDown:
      handleKey(event.key);
      break;
    case eventWindowClose:
      // The quit arrives through the queue and is counted by the main loop, which then shuts
      // down in order. Tearing down the first display for the multisampled one is no quit.
      if (windowReplacing == 0) platformPostQuit();
      break;
    case eventWindowResized:
      vornFollowDrawable();
      break;
    default:
      break;
  }
}
