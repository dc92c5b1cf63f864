// The display: window and rendering context, opened from the chosen mode.
//
// The mode is display 0's mode number `displayMode`; a window may also have any size chosen on
// the command line (`displayMode` -1, size in windowWidth x windowHeight). Either way the window's
// client area is the mode's size, and full screen switches the display to that mode. On a
// high-DPI desktop windowWidth x windowHeight become the drawable's size in pixels. Opening fits
// the 16:9 picture into it (vornFitPicture): a window and full screen at the desktop's own mode
// have square pixels, so the window's shape decides; another full-screen mode is shown at the
// shape the viewer chose (displayAspect).
#pragma once

// Opens the first display; false on any failure (what was created is left for vornCloseDisplay).
bool vornOpenDisplay(int fullscreenChoice, int depthBits, const char* title, int x, int y);
// Replaces the first display by a multisampled one (4 samples); false on failure. When no
// 4-sample frame-buffer configuration exists this is fatal, telling the viewer to try without
// FSAA.
bool vornOpenFsaaDisplay(int fullscreenChoice, int depthBits, const char* title, int x, int y);
// The window system gave the window another size (XWayland's full screen, a tiling compositor):
// windowWidth x windowHeight become the drawable's and the picture is fitted to it again, whole
// and undistorted. The live loop then has the render targets made again for the new picture
// before the next frame (productionFollowPicture).
void vornFollowDrawable();
void vornSwap();
// Live play: swaps wait for the display's refresh unless vsync is false (--no-vsync). A driver
// that refuses gets one line on stderr and play goes on. Offline modes never call this.
void vornApplyVsyncChoice(bool vsync);
// The orderly close: context, window, cursor, display mode. Safe to call with nothing open.
void vornCloseDisplay();
