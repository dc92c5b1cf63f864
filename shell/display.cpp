// The display window and its GL context, on the platform layer.
//
// SDL ties a full-screen display mode to its window: replacing the first display by the
// multisampled one therefore gives the desktop its mode back for a moment and the new window
// switches it again, where a Windows display would have kept the mode in force.
#include "shell/display.h"

#include <cstdio>

#include "platform/gl.h"
#include "platform/platform.h"
#include "shell/errors.h"
#include "shell/shell.h"

#ifndef GL_SAMPLES_ARB
#define GL_SAMPLES_ARB 0x80A9
#endif

// The window size asked for when no listed mode was chosen: windowWidth x windowHeight as the
// first display found them. The display's drawable may have more pixels (a high-density
// screen) and replaces them; the multisampled display that follows asks for the same window,
// not for one the drawable's size (which a high-density screen would enlarge once more).
static int askedWidth = 0, askedHeight = 0;

// The chosen mode: a listed mode of display 0, or a window of the size asked for when no
// listed mode was chosen.
static bool readChosenMode(int fullscreenChoice, PlatformMode* mode) {
  if (displayMode >= 0) return platformGetMode(displayMode, mode);
  if (fullscreenChoice) return false;  // full screen needs a real mode
  *mode = PlatformMode{-1, askedWidth, askedHeight, 32, 0};
  return true;
}

// On a high-DPI desktop the drawable has more pixels than the mode or window has: the picture
// fills the drawable, so viewports, render targets and read-backs all take its size.
static void useDrawableSize() {
  int width = 0, height = 0;
  platformDrawableSize(&width, &height);
  if (width > 0 && height > 0) {
    windowWidth = width;
    windowHeight = height;
  }
}

static bool openWindow(const PlatformMode& mode, int fullscreenChoice, int depthBits,
                       const char* title, int x, int y, bool multisample) {
  PlatformWindowDesc desc{};
  desc.title = title;
  desc.width = mode.width;
  desc.height = mode.height;
  desc.fullscreen = fullscreenChoice != 0;
  desc.modeIndex = mode.index;
  desc.depthBits = depthBits;
  desc.multisample = multisample;
  desc.hidden = false;
  desc.x = x;
  desc.y = y;
  if (platformOpenWindow(desc)) return true;
  // The caller's fatal text does not say why; the platform's reason helps whoever reads stderr.
  std::fprintf(stderr, "vorn: %s\n", platformError());
  if (platformOpenFailure() == openFailedWindow) vornWarn("RegisterClass failed");
  return false;
}

// Whether the display's pixels reach the eye square, decided when the first display opens (a
// Windows display reports the full-screen mode as its current one once it is switched).
static bool squarePixels = true;

// A window and a full-screen mode of the desktop's own size show square pixels; so does every
// full-screen size where the platform shows it at its own shape (the page). Any other mode the
// monitor may stretch to its own shape: the chosen aspect says how it is shown.
static bool showsSquarePixels(int fullscreenChoice, const PlatformMode& mode) {
  if (!fullscreenChoice || platformFullscreenSquarePixels()) return true;
  PlatformMode desktop;
  return platformDesktopMode(&desktop) && desktop.width == mode.width &&
         desktop.height == mode.height;
}

bool vornOpenDisplay(int fullscreenChoice, int depthBits, const char* title, int x, int y) {
  vornSetDisplayCloser(vornCloseDisplay);  // a fatal error from here on closes it as we do
  askedWidth = windowWidth;
  askedHeight = windowHeight;
  PlatformMode mode;
  if (!readChosenMode(fullscreenChoice, &mode)) return false;
  squarePixels = showsSquarePixels(fullscreenChoice, mode);
  // A size the compositor scales to the whole output is seen at the output's shape, which is
  // known: the chosen aspect does not apply.
  PlatformMode output;
  if (fullscreenChoice && mode.scaled && platformDesktopMode(&output) && output.height > 0)
    displayAspect = static_cast<float>(static_cast<double>(output.width) / output.height);
  windowWidth = mode.width;
  windowHeight = mode.height;
  if (!openWindow(mode, fullscreenChoice, depthBits, title, x, y, false)) return false;
  useDrawableSize();
  vornFitPicture(squarePixels);
  platformShowCursor(!fullscreenChoice);
  return true;
}

bool vornOpenFsaaDisplay(int fullscreenChoice, int depthBits, const char* title, int x, int y) {
  vornSetDisplayCloser(vornCloseDisplay);
  // The first display goes first. Its destruction is no request to quit.
  windowReplacing = 1;
  platformCloseWindow();
  windowReplacing = 0;

  PlatformMode mode;
  if (!readChosenMode(fullscreenChoice, &mode)) return false;
  if (!openWindow(mode, fullscreenChoice, depthBits, title, x, y, true)) {
    if (platformOpenFailure() == openFailedPixelFormat)
      vornFatal("Did not find any suitable pixelformats with multisampling, try without FSAA");
    return false;
  }
  useDrawableSize();
  vornFitPicture(squarePixels);
  // A driver may hand out fewer samples than asked for; fewer than 4 is no 4x format.
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES_ARB, &samples);
  if (samples < 4)
    vornFatal("Did not find any suitable pixelformats with multisampling, try without FSAA");
  return true;
}

void vornFollowDrawable() {
  int width = 0, height = 0;
  platformDrawableSize(&width, &height);
  if (width <= 0 || height <= 0 || (width == windowWidth && height == windowHeight)) return;
  windowWidth = width;
  windowHeight = height;
  // A size the window system chose is shown as it is, with square pixels.
  squarePixels = true;
  vornFitPicture(squarePixels);
}

void vornSwap() { platformSwap(); }

void vornApplyVsyncChoice(bool vsync) {
  // Waiting is a courtesy to the machine (no busy GPU at hundreds of frames a second); the song
  // sets the pace either way, so a driver that refuses only costs that courtesy.
  if (!platformSetVsync(vsync))
    std::fprintf(stderr, "vorn: the display cannot %s for its refresh (%s); playing on\n",
                 vsync ? "wait" : "stop waiting", platformError());
}

void vornCloseDisplay() {
  bool restored = platformCloseWindow();
  platformShowCursor(true);
  if (fullscreen == 1 && !restored) vornWarnf("Error restoring display mode: %s", platformError());
}
