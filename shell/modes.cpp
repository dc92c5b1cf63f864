// The display modes the dialog and the command line accept: see shell/modes.h.
#include "shell/modes.h"

const char* const vornNoMultisampleLine =
    "vorn: no 4x antialiasing on this display: playing without FSAA (--fsaa asks for it anyway)";

bool vornModeListed(const PlatformMode& m) {
  // Compared unsigned, as the display reports them: a nonsense negative width reads as a huge
  // one and is listed (the height must still be positive).
  return static_cast<unsigned>(m.width) >= 640u && static_cast<unsigned>(m.bitsPerPixel) >= 32u &&
         m.height > 0;
}

int vornStartingMode(const PlatformMode* modes, int modeCount, const PlatformMode* desktop) {
  int vga = -1, desktopSize = -1, desktopExact = -1, first = -1;
  for (int i = 0; i < modeCount; ++i) {
    const PlatformMode& m = modes[i];
    if (!vornModeListed(m)) continue;
    if (first < 0) first = i;
    // The last one in enumeration order, as Windows' own dialog would leave selected.
    if (m.width == 640 && m.height == 480) vga = i;
    if (desktop && m.width == desktop->width && m.height == desktop->height) {
      desktopSize = i;
      if (m.refreshRate == desktop->refreshRate) desktopExact = i;
    }
  }
  if (vga >= 0) return vga;
  if (desktopExact >= 0) return desktopExact;
  if (desktopSize >= 0) return desktopSize;
  return first;
}
