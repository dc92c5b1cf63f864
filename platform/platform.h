// The platform layer: window, GL context, events, display modes, message boxes, the clock, the
// audio output device, and the few file and process services of offline rendering. One
// interface, one implementation per system, as Quake III keeps its per-OS folders:
//   platform/sdl/     Linux: SDL2, Dear ImGui, POSIX
//   platform/win32/   Windows: Win32, WGL, waveOut, a dialog resource
// Everything that is the same on both (song decoding and resampling, the play cursor, the
// spectrum, the dialog's choices) lives above this seam. Nothing outside platform/ includes
// SDL or windows.h.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- display ----------------------------------------------------------------------------
struct PlatformMode {
  int index;          // the system's mode number on display 0 (the engine's mode number)
  int width, height;
  int bitsPerPixel;   // SDL: bytes per pixel * 8 (it reports 24 for 32-bit XRGB)
  int refreshRate;
  // Full screen at this size is the output at its own size, scaled by the compositor to the
  // whole output (Wayland, which never switches modes); it then reaches the eye at the desktop
  // mode's shape.
  bool scaled = false;
};

bool platformVideoInit();                // video system; false with a reason in platformError()
// Offline rendering: from here on platformOpenWindow with `hidden` draws into a buffer of the
// program's own and needs no display server (Linux: SDL's offscreen driver, an EGL pbuffer;
// Windows: a framebuffer object, else a WGL pbuffer). Call before platformVideoInit.
void platformUseOffscreen();
// Where offline frames are drawn: "egl-pbuffer", "fbo", "pbuffer" or (a page) "canvas"; "none"
// without one.
const char* platformOffscreenRoute();
const char* platformError();             // the last platform failure text
void platformSetError(const char* text); // for the platform's own files
const char* platformDisplayName();       // name of display 0
int platformModeCount();                 // modes of display 0
bool platformGetMode(int index, PlatformMode* mode);
// The desktop's current mode on display 0 (its index is -1); false when unknown. Windows
// reports a full-screen mode as the current one once it is switched: ask before.
bool platformDesktopMode(PlatformMode* mode);
// Whether every full-screen size is shown at its own shape, with square pixels: true on the
// page (its canvas is laid out at its own shape); false on a desktop, whose monitor may stretch
// a mode of another shape than its own.
bool platformFullscreenSquarePixels();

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
// The system took the display's GL context away while it was open (a browser's lost WebGL
// context, after a graphics driver reset): from then on every GL call does nothing, and the
// errors GL reports say so, not that the program went wrong. The desktop layers ask for no
// robust context and always answer false.
bool platformDisplayLost();
void platformSwap();
// A page starts the program while its setup dialog still shows, so that the precalc and its
// warm-up are done before the viewer presses Run: there this waits, after the warm-up, for Run
// and returns the choices made in the dialog meanwhile (platformPlayLoop | platformPlayGentle;
// a new picture size arrives as a resize of the display; FSAA cannot change: where the viewer
// changes it, the page starts another program). Where Run itself started the program (every
// desktop, a page's late start) it returns -1 at once.
enum { platformPlayLoop = 1, platformPlayGentle = 2 };
int platformAwaitPlay();
// Whether swaps wait for the display's refresh. On: adaptive where the driver offers it (a frame
// that misses a refresh shows at once instead of waiting for the next one), else every swap
// waits. Windows open with waiting off. Returns false, with the reason in platformError(), when
// the driver refuses; swaps then go on as before.
bool platformSetVsync(bool on);
int platformSwapInterval();  // 0: no waiting, 1: every swap waits, -1: adaptive
// The drawable's size in pixels: larger than the window's size on a high-DPI desktop.
void platformDrawableSize(int* width, int* height);
void* platformGetProc(const char* name);
// Reads and discards the errors pending on the current context; returns how many there were
// (platform/gl.cpp, shared). Each system's layer calls it once its new context is current and
// the windowing layer's own calls on it are done: SDL on an OpenGL 2.x context reached through
// EGL, for one, leaves a GL_INVALID_ENUM behind (it asks for GL_MAJOR_VERSION, which only 3.0
// knows), and the per-frame error check must see only the program's own errors.
int platformDrainGlErrors();
// The entry point whose presence means a multisampled window can be made (tested at start-up).
extern const char* const platformMultisampleEntry;
// Whether display 0 offers the 4-sample format a multisampled window asks for. Asked before
// any display opens (the dialog shows the answer), so it must be cheap and change nothing on
// the screen: a window that is never shown (SDL, WGL) or a canvas never attached (a page).
// Video must be initialised.
bool platformMultisampleAvailable();
void platformShowCursor(bool show);

// ---- events -----------------------------------------------------------------------------
enum PlatformKey { keyNone, keyEscape, keyPause, keyPageUp, keyPageDown, keyHome };
// eventQuit: the process was asked to end (SIGTERM, SIGINT, or platformPostQuit).
// eventWindowClose: the viewer closed the display window; closing it does not quit by itself.
// eventWindowResized: the window system gave the display window another size (its drawable's:
// platformDrawableSize).
enum PlatformEventType {
  eventNone,
  eventQuit,
  eventKeyDown,
  eventWindowClose,
  eventWindowResized,
  eventOther
};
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
uint32_t platformTicks();    // milliseconds since the platform started
int64_t platformMicros();    // a monotonic clock in microseconds (the audio position's)

// ---- audio (the song player: platform/audio.h) ------------------------------------------
// Stops the audio device, if one is open, so its callback never runs again.
void platformAudioHalt();

// ---- audio output: the per-system device under the shared audio layer ------------------
// The shape of Quake III's sound device: init, the position the device has played (here: how
// far behind the fill the ear is), painting (the fill), shutdown. 44100 Hz, 16-bit stereo.
// The device calls `fill` on a thread of its own, always under its lock, for `frames` frames;
// the fill never blocks.
typedef void (*PlatformAudioFill)(int16_t* out, int frames);
// Opens the default output, silent until started. `latencyFrames`: the frames a fill hands out
// before the first of them is heard. False when there is no output device.
bool platformAudioDeviceInit(PlatformAudioFill fill, int* latencyFrames);
void platformAudioDeviceStart();   // the fill is called from now on
void platformAudioDeviceLock();    // while held, the fill does not run
void platformAudioDeviceUnlock();
void platformAudioDeviceShutdown();  // when it returns the fill never runs again
// The play cursor jumped (a seek) or paused: a device that keeps much more queued than one
// buffer drops what is not yet heard and refills from the cursor, so that the ear follows at
// once. Devices with short queues (SDL, waveOut) have nothing to do.
void platformAudioDeviceDiscard();

// ---- files and processes (offline rendering) --------------------------------------------
// The system's own folder separator ('/' or '\\'); '/' is understood everywhere.
extern const char platformPathSeparator;
// Whether standard error is a terminal (a console on Windows): progress is then redrawn in
// place, else written as whole lines for a log file.
bool platformStderrIsTerminal();
// The folder holding the program, without a trailing separator; empty if unknown.
const char* platformProgramDir();
bool platformIsFolder(const char* path);
// Makes one folder; true when it was made or already exists (errno otherwise).
bool platformMakeFolder(const char* path);
// Creates a new empty temporary file and writes its path; false with errno on failure. POSIX:
// in $TMPDIR when that is a writable folder, else /tmp; Windows: in GetTempPath's folder.
bool platformTempFile(char* path, size_t size);
bool platformTruncateFile(const char* path, int64_t length);
// A program run with an argument vector (never through a shell), reading a pipe on its
// standard input; searched on the PATH. Null with a reason in platformError() on failure.
struct PlatformChild;
PlatformChild* platformStartPiped(const char* const* argv);
bool platformChildWrite(PlatformChild* child, const void* data, size_t size);  // false: it stopped reading
// Closes the pipe, waits for the program and frees the record: its exit status, or -1 when it
// did not exit normally (or could not be run: status 127).
int platformChildFinish(PlatformChild* child);
// Interrupts (Ctrl+C, SIGTERM, a console closing): from platformCatchInterrupts on they no
// longer end the process; platformInterrupt() reports the first one as a signal number (2 for
// Ctrl+C, 15 for a request to terminate), 0 while none came.
void platformCatchInterrupts();
int platformInterrupt();
