// Event handling for the display window: what the window procedure of a Windows program does.
#include "shell/keys.h"

#include "shell/shell.h"

static void handleKey(PlatformKey key) {
  switch (key) {
    case keyEscape:
      ++quitRequests;
      break;
    default:  // the song-clock keys are handled where the clock lives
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
    default:
      break;
  }
}
