// The shell's globals: the lifecycle's state, the choices of the setup dialog, the picture's
// place in the window.
#pragma once
#include <atomic>

// ---- lifecycle state -------------------------------------------------------------------
// Incremented (never decremented) by a window-close/quit event, Escape and the end of the song.
// The audio thread raises it too, hence atomic.
extern std::atomic<int> quitRequests;
extern int playbackStarted;   // 1 once the music has started; the loading bar stops drawing then
extern int loadingSteps;      // loading steps drawn so far
extern int windowWidth, windowHeight;        // the window's (drawable's) size in pixels
extern int renderTexWidth, renderTexHeight;  // power-of-two size of the picture-sized render textures

// ---- choices made in the setup dialog (or on the command line) ---------------------------
extern int fullscreen;       // 1: full screen with a display-mode change
extern int loopMusic;        // 1: the song loops and the program never ends by itself
extern int fsaaEnabled;      // 1: the multisampled display is the one in use
extern int displayMode;      // mode index of display 0 (-1 until chosen)
// 1: the version with fewer flashes ("Fewer flashes", --gentle): the bass level smoothed over a
// beat, the cloud's sprites faded before they reach the camera, the spiral's flash capped.
extern int fewerFlashes;
// The shape the viewer sees the window at (width / height): the window's own where its pixels
// are square (vornFitPicture), else the aspect chosen for the screen: 4/3, 1.6 or 16/9.
extern float displayAspect;
// displayAspect / (16/9): up to 1 the share of the window's height the picture fills, above 1
// the inverse of the share of its width (vornPictureRect).
extern float viewFraction;

// ---- the picture's place in the window --------------------------------------------------
// The piece is a 16:9 picture. Every drawing into the window, the loading bar's included, and
// every render target's size and share follow this one rectangle, so that the picture reaches
// the eye at 16:9, whole, centred and as large as fits: across the full width with black bars
// above and below on a window shown taller than 16:9 (letterbox), across the full height with
// bars left and right on one shown wider (pillarbox: 21:9, 32:9).
struct PictureRect {
  int x, y, width, height;  // pixels, from the window's lower-left corner
};
// The rectangle in a window of width x height pixels whose shape as shown is `fraction` x 16/9
// (viewFraction). Pure: the unit tests hold it to the frames' rows and columns.
PictureRect vornPictureRect(int width, int height, float fraction);
// The picture in the window now: vornPictureRect(windowWidth, windowHeight, viewFraction).
PictureRect vornPicture();
// Fits the picture to the window just opened (windowWidth x windowHeight): with square pixels
// (a window, the page's canvas, full screen at the desktop's own mode, an offline image)
// displayAspect becomes the window's own shape; otherwise it stays the chosen one. Sets
// viewFraction from it.
void vornFitPicture(bool squarePixels);

// Replacing the first display by the multisampled one must not count as a quit.
extern int windowReplacing;
