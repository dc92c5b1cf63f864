// Program lifecycle: the shell's globals, start-up, frame, shutdown and the loading bar.
#pragma once
#include <atomic>

// ---- lifecycle state -------------------------------------------------------------------
// Incremented (never decremented) by a window-close/quit event, Escape and the end of the song.
// The audio thread raises it too, hence atomic.
extern std::atomic<int> quitRequests;
extern int playbackStarted;   // 1 once the music has started; the loading bar stops drawing then
extern int loadingSteps;      // loading steps drawn so far
extern int windowWidth, windowHeight;        // picture area in pixels (the display mode's size)
extern int renderTexWidth, renderTexHeight;  // power-of-two size of the window-sized render textures

// ---- choices made in the setup dialog (or on the command line) ---------------------------
extern int fullscreen;       // 1: full screen with a display-mode change
extern int loopMusic;        // 1: the song loops and the program never ends by itself
extern int fsaaEnabled;      // 1: the multisampled display is the one in use
extern int displayMode;      // mode index of display 0 (-1 until chosen)
extern float displayAspect;  // 4/3, 1.6 or 16/9
extern float viewFraction;   // displayAspect / (16/9): share of the window height the picture fills

// Replacing the first display by the multisampled one must not count as a quit.
extern int windowReplacing;

void vornInit();
void vornSetup();
void vornFrame();
void vornShutdown();
// Until quitRequests is nonzero: take one event if there is one, else draw one frame.
void vornMainLoop();
void vornLoadingStep();
