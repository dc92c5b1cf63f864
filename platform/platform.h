// The platform layer: window, GL context, events, display modes, message boxes and the audio
// device, on SDL2. Nothing outside platform/ includes SDL.
#pragma once
#include <cstdint>

// ---- display ----------------------------------------------------------------------------
struct PlatformMode {
  int index;          // SDL's mode index on display 0 (the engine's mode number)
  int width, height;
  int bitsPerPixel;   // bytes per pixel * 8 (SDL reports 24 for 32-bit XRGB)
  int refreshRate;
};

bool platformVideoInit();                // SDL video subsystem; false with a reason in platformError()
const char* platformError();             // the last platform failure text
const char* platformDisplayName();       // name of display 0
int platformModeCount();                 // modes of display 0
bool platformGetMode(int index, PlatformMode* mode);

struct PlatformWindowDesc {
  const char* title;
  int width, height;
  bool fullscreen;    // switch display 0 to modeIndex and cover it
  int modeIndex;
  int depthBits;
  bool multisample;   // 1 sample buffer, 4 samples
  bool hidden;        // offscreen rendering: never shown
  int x, y;           // top-left corner of a window (full screen covers the display from 0, 0)
};
// Creates the window and makes its GL context current. A window's client area is exactly
// width x height; full screen switches display 0 to modeIndex first. On failure
// platformOpenFailure() says which stage failed and platformError() why.
bool platformOpenWindow(const PlatformWindowDesc& desc);
enum PlatformOpenFailure {
  openFailedNone,
  openFailedWindow,       // the window itself could not be created
  openFailedPixelFormat,  // no frame-buffer configuration matches (for a multisampled window,
                          // SDL picks the visual when it creates the window)
  openFailedModeChange,   // the display mode could not be switched
  openFailedContext,      // the GL context could not be created or made current
};
PlatformOpenFailure platformOpenFailure();
// Deletes the context and the window. After full screen the desktop's mode comes back; returns
// false when that failed (platformError() says why). Safe to call with nothing open.
bool platformCloseWindow();
bool platformWindowOpen();
void platformSwap();
// Whether swaps wait for the display's refresh. On: adaptive where the driver offers it (a frame
// that misses a refresh shows at once instead of waiting for the next one), else every swap
// waits. Windows open with waiting off. Returns false, with the reason in platformError(), when
// the driver refuses; swaps then go on as before.
bool platformSetVsync(bool on);
int platformSwapInterval();  // 0: no waiting, 1: every swap waits, -1: adaptive
// The drawable's size in pixels: larger than the window's size on a high-DPI desktop.
void platformDrawableSize(int* width, int* height);
void* platformGetProc(const char* name);
void platformShowCursor(bool show);

// ---- events -----------------------------------------------------------------------------
enum PlatformKey { keyNone, keyEscape, keyPause, keyPageUp, keyPageDown, keyHome };
// eventQuit: the process was asked to end (SIGTERM, SIGINT, or platformPostQuit).
// eventWindowClose: the viewer closed the display window; closing it does not quit by itself.
enum PlatformEventType { eventNone, eventQuit, eventKeyDown, eventWindowClose, eventOther };
struct PlatformEvent {
  PlatformEventType type;
  PlatformKey key;
  bool repeat;
};
bool platformPollEvent(PlatformEvent* event);  // one event at a time; false when the queue is empty
void platformPostQuit();                       // queues an eventQuit

// ---- messages ---------------------------------------------------------------------------
// A box captioned "VORN" with the error or warning icon; returns at once when no display exists.
void platformMessageBox(bool error, const char* text);

// ---- time -------------------------------------------------------------------------------
void platformSleep(uint32_t milliseconds);
uint32_t platformTicks();

// ---- audio (the song player: platform/audio.h) ------------------------------------------
// Stops the audio device, if one is open, so its callback never runs again.
void platformAudioHalt();
