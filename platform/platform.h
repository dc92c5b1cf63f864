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
};
bool platformOpenWindow(const PlatformWindowDesc& desc);  // creates window + current GL context
void platformCloseWindow();   // context, window; restores the desktop mode after full screen
bool platformWindowOpen();
void platformSwap();
void* platformGetProc(const char* name);
void platformShowCursor(bool show);

// ---- events -----------------------------------------------------------------------------
enum PlatformKey { keyNone, keyEscape, keyPause, keyPageUp, keyPageDown, keyHome };
enum PlatformEventType { eventNone, eventQuit, eventKeyDown, eventOther };
struct PlatformEvent {
  PlatformEventType type;
  PlatformKey key;
  bool repeat;
};
bool platformPollEvent(PlatformEvent* event);  // one event at a time; false when the queue is empty

// ---- messages ---------------------------------------------------------------------------
// A box captioned "VORN" with the error or warning icon; returns at once when no display exists.
void platformMessageBox(bool error, const char* text);

// ---- time -------------------------------------------------------------------------------
void platformSleep(uint32_t milliseconds);
uint32_t platformTicks();

// ---- audio ------------------------------------------------------------------------------
// Stops the audio device, if one is open, so its callback never runs again.
void platformAudioHalt();
