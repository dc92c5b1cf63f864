// The display half of the platform layer on SDL2: window, GL context, events, message boxes,
// the clock.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#if defined(VORN_GLES)
#include "fixedgl/fixedgl.h"
#endif

static SDL_Window* window = nullptr;
static SDL_GLContext context = nullptr;
static bool changedMode = false;
static PlatformOpenFailure openFailure = openFailedNone;
// The window's frame buffer keeps alpha (the multisampled configuration asks for 8 bits): a
// compositor would blend the picture with what lies behind it wherever alpha is below 1.
static bool opaqueAtSwap = false;
namespace opaque {
bool fetch();       // the entry points writeAlpha uses; false when one is missing
void writeAlpha();  // alpha 1 over the whole frame buffer
}  // namespace opaque
static char errorText[512];

static void rememberError(const char* what) {
  std::snprintf(errorText, sizeof errorText, "%s: %s", what, SDL_GetError());
}

const char* platformError() { return errorText; }
void platformSetError(const char* text) { std::snprintf(errorText, sizeof errorText, "%s", text); }

bool platformVideoInit() {
  // Closing the display window is the program's own decision (the event handler turns it into
  // a quit request), so SDL must not add a quit event of its own when the last window closes.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // SDL 2 picks x11 whenever DISPLAY is set, so a Wayland session would run on XWayland. The
  // hint yields to a driver the viewer names in SDL_VIDEODRIVER (the environment wins over a
  // hint of normal priority), and x11 remains where the Wayland driver cannot start.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) SDL_SetHint("SDL_VIDEODRIVER", "wayland,x11");
  // A compositor never switches modes: SDL shows a full-screen size other than the output's by
  // scaling it. Stretched to the whole output (SDL 2.26 always does; later versions keep its
  // shape with bars unless told), it reaches the eye at the output's shape (platformGetMode).
  SDL_SetHint("SDL_VIDEO_WAYLAND_MODE_SCALING", "stretch");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    rememberError("SDL_InitSubSystem(video)");
    return false;
  }
  return true;
}

const char* platformDisplayName() {
  const char* name = SDL_GetDisplayName(0);
  return name ? name : "Display";
}

int platformModeCount() {
  int n = SDL_GetNumDisplayModes(0);
  return n < 0 ? 0 : n;
}

// SDL's Wayland driver lists the output's own size first, in pixels, then sizes it emulates by
// scaling (smaller ones, and the output's size in points on a scaled output); its desktop mode
// is the size in points.
static bool onWayland() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  return driver && SDL_strcmp(driver, "wayland") == 0;
}

bool platformGetMode(int index, PlatformMode* mode) {
  SDL_DisplayMode m;
  if (SDL_GetDisplayMode(0, index, &m) != 0) return false;
  mode->index = index;
  mode->width = m.w;
  mode->height = m.h;
  mode->bitsPerPixel = SDL_BYTESPERPIXEL(m.format) * 8;
  mode->refreshRate = m.refresh_rate;
  mode->scaled = index > 0 && onWayland();
  return true;
}

bool platformDesktopMode(PlatformMode* mode) {
  SDL_DisplayMode m;
  // On Wayland the output's own size in pixels: the full screen that needs no scaling.
  if (onWayland() && SDL_GetDisplayMode(0, 0, &m) == 0) {
    *mode = PlatformMode{-1, m.w, m.h, static_cast<int>(SDL_BYTESPERPIXEL(m.format)) * 8,
                         m.refresh_rate};
    return true;
  }
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  *mode = PlatformMode{-1, m.w, m.h, static_cast<int>(SDL_BYTESPERPIXEL(m.format)) * 8,
                       m.refresh_rate};
  return true;
}

// A monitor may stretch a full-screen mode of another shape than the desktop's.
bool platformFullscreenSquarePixels() { return false; }

PlatformOpenFailure platformOpenFailure() { return openFailure; }

static bool failOpen(PlatformOpenFailure stage, const char* what) {
  openFailure = stage;
  rememberError(what);
  return false;
}

// The frame buffer a display window asks for; SDL picks the configuration (on X11 the visual)
// when the window is created.
static void setWindowAttributes(int depthBits, bool multisample) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, multisample ? 8 : 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
#if defined(VORN_GLES)
  // The drawing goes through fixedgl/, which needs an OpenGL ES 2.0 context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#endif
}

// A window manager or compositor lays a full-screen window out after it is mapped: XWayland
// makes it the output's size whatever was asked, a Wayland compositor answers a request for full
// screen with a configure event. The size events of the first moments are taken here, until the
// drawable has the output's size or 400 ms have passed (a real mode switch keeps the mode's
// size), so that what is made from the window's size (the render targets) fits what is shown.
// Later changes arrive as eventWindowResized. A scaled Wayland size needs no wait: its drawable
// is the size itself.
static void settleFullscreen(int modeIndex) {
  PlatformMode output;
  if ((modeIndex > 0 && onWayland()) || !platformDesktopMode(&output)) return;
  for (int waited = 0; waited < 400; waited += 10) {
    SDL_PumpEvents();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width == output.width && height == output.height) break;
    SDL_Delay(10);
  }
}

bool platformOpenWindow(const PlatformWindowDesc& desc) {
  openFailure = openFailedNone;
  if (!platformVideoInit()) return failOpen(openFailedWindow, "SDL_InitSubSystem(video)");
  setWindowAttributes(desc.depthBits, desc.multisample);

  // High-DPI desktops give the window a drawable of more pixels than its size: the picture fills
  // the drawable (platformDrawableSize).
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI |
                 (desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  int x = desc.fullscreen ? 0 : desc.x, y = desc.fullscreen ? 0 : desc.y;
  window = SDL_CreateWindow(desc.title, x, y, desc.width, desc.height, flags);
  if (!window)
    return failOpen(desc.multisample ? openFailedPixelFormat : openFailedWindow, "SDL_CreateWindow");
  if (desc.fullscreen) {
    // On a visible full-screen window this switches the display at once and reports failure.
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, desc.modeIndex, &mode) != 0)
      return failOpen(openFailedModeChange, "SDL_GetDisplayMode");
    changedMode = true;
    if (SDL_SetWindowDisplayMode(window, &mode) != 0)
      return failOpen(openFailedModeChange, "SDL_SetWindowDisplayMode");
  }
  context = SDL_GL_CreateContext(window);
  if (!context) return failOpen(openFailedContext, "SDL_GL_CreateContext");
  if (SDL_GL_MakeCurrent(window, context) != 0)
    return failOpen(openFailedContext, "SDL_GL_MakeCurrent");
  SDL_GL_SetSwapInterval(0);  // the caller decides whether swaps wait (platformSetVsync)
  int alphaBits = 0;
  opaqueAtSwap = !desc.hidden && SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alphaBits) == 0 &&
                 alphaBits > 0 && opaque::fetch();
  if (desc.fullscreen && !desc.hidden) settleFullscreen(desc.modeIndex);
  platformDrainGlErrors();    // what SDL's own calls on the new context left pending
#if defined(VORN_GLES)
  if (!fixedglInit()) {
    openFailure = openFailedContext;
    std::snprintf(errorText, sizeof errorText, "the GLES 2 drawing layer: %s", fixedglError());
    return false;
  }
#endif
  return true;
}

bool platformSetVsync(bool on) {
  if (!on) {
    if (SDL_GL_SetSwapInterval(0) == 0) return true;
  } else if (SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0) {
    return true;
  }
  rememberError("SDL_GL_SetSwapInterval");
  return false;
}

// Run started the program: nothing to wait for.
int platformAwaitPlay() { return -1; }

int platformSwapInterval() { return SDL_GL_GetSwapInterval(); }

void platformDrawableSize(int* width, int* height) {
  *width = *height = 0;
  if (window) SDL_GL_GetDrawableSize(window, width, height);
}

bool platformWindowOpen() { return window != nullptr; }
bool platformDisplayLost() { return false; }

bool platformCloseWindow() {
  bool restored = true;
  if (context) {
#if defined(VORN_GLES)
    fixedglShutdown();  // its buffers and programs belong to this context
#endif
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  if (window) {
    // Leaving full screen through SDL returns display 0 to the desktop's mode.
    if (changedMode && SDL_SetWindowFullscreen(window, 0) != 0) {
      rememberError("SDL_SetWindowFullscreen");
      restored = false;
    }
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  changedMode = false;
  opaqueAtSwap = false;
  return restored;
}

// Alpha 1 everywhere before the swap, the frame's colours untouched, and the state it changes
// put back. The driver's own entry points, fetched when the window opens, are the same on desktop
// GL and GLES 2, and pass by the GLES build's drawing layer, whose recorded state stays true.
namespace opaque {
typedef unsigned char Boolean;
typedef void (*GetBooleanvProc)(unsigned name, Boolean* values);
typedef void (*GetFloatvProc)(unsigned name, float* values);
typedef Boolean (*IsEnabledProc)(unsigned capability);
typedef void (*CapabilityProc)(unsigned capability);
typedef void (*ColorMaskProc)(Boolean red, Boolean green, Boolean blue, Boolean alpha);
typedef void (*ClearColorProc)(float red, float green, float blue, float alpha);
typedef void (*ClearProc)(unsigned mask);
constexpr unsigned kScissorTest = 0x0C11, kColorClearValue = 0x0C22, kColorWritemask = 0x0C23,
                   kColorBufferBit = 0x4000;
GetBooleanvProc getBooleanv;
GetFloatvProc getFloatv;
IsEnabledProc isEnabled;
CapabilityProc enable, disable;
ColorMaskProc colorMask;
ClearColorProc clearColor;
ClearProc clear;

bool fetch() {
  getBooleanv = reinterpret_cast<GetBooleanvProc>(SDL_GL_GetProcAddress("glGetBooleanv"));
  getFloatv = reinterpret_cast<GetFloatvProc>(SDL_GL_GetProcAddress("glGetFloatv"));
  isEnabled = reinterpret_cast<IsEnabledProc>(SDL_GL_GetProcAddress("glIsEnabled"));
  enable = reinterpret_cast<CapabilityProc>(SDL_GL_GetProcAddress("glEnable"));
  disable = reinterpret_cast<CapabilityProc>(SDL_GL_GetProcAddress("glDisable"));
  colorMask = reinterpret_cast<ColorMaskProc>(SDL_GL_GetProcAddress("glColorMask"));
  clearColor = reinterpret_cast<ClearColorProc>(SDL_GL_GetProcAddress("glClearColor"));
  clear = reinterpret_cast<ClearProc>(SDL_GL_GetProcAddress("glClear"));
  return getBooleanv && getFloatv && isEnabled && enable && disable && colorMask && clearColor &&
         clear;
}

void writeAlpha() {
  Boolean mask[4];
  float colour[4];
  getBooleanv(kColorWritemask, mask);
  getFloatv(kColorClearValue, colour);
  const Boolean scissor = isEnabled(kScissorTest);
  if (scissor) disable(kScissorTest);
  colorMask(0, 0, 0, 1);
  clearColor(0.0f, 0.0f, 0.0f, 1.0f);
  clear(kColorBufferBit);
  colorMask(mask[0], mask[1], mask[2], mask[3]);
  clearColor(colour[0], colour[1], colour[2], colour[3]);
  if (scissor) enable(kScissorTest);
}
}  // namespace opaque

void platformSwap() {
  if (!window) return;
  if (opaqueAtSwap) opaque::writeAlpha();
  SDL_GL_SwapWindow(window);
}

void* platformGetProc(const char* name) { return SDL_GL_GetProcAddress(name); }

// SDL picks the multisampled configuration itself: the extension's own entry point stands in
// (GLES 2 has it under its core name).
#if defined(VORN_GLES)
const char* const platformMultisampleEntry = "glSampleCoverage";
#else
const char* const platformMultisampleEntry = "glSampleCoverageARB";
#endif

bool platformMultisampleAvailable() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // The multisampled display's own request, on a window that is never shown: creating it
  // chooses the configuration (X11: the GLX visual; Wayland, KMS and offscreen: the EGL config)
  // and fails when there is none. No context is made, so it costs little more than the GL
  // library's loading, which the dialog's window has usually done already.
  setWindowAttributes(16, true);
  SDL_Window* probe = SDL_CreateWindow("VORN", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GL_ResetAttributes();
  if (!probe) return false;
  SDL_DestroyWindow(probe);
  return true;
}

void platformShowCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

static PlatformKey translateKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: return keyEscape;
    case SDLK_PAUSE: return keyPause;
    case SDLK_PAGEUP: return keyPageUp;
    case SDLK_PAGEDOWN: return keyPageDown;
    case SDLK_HOME: return keyHome;
    default: return keyNone;
  }
}

bool platformPollEvent(PlatformEvent* event) {
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return false;
  event->type = eventOther;
  event->key = keyNone;
  event->repeat = false;
  if (e.type == SDL_QUIT) {
    event->type = eventQuit;
  } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && window &&
             e.window.windowID == SDL_GetWindowID(window)) {
    event->type = eventWindowClose;
  } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
             window && e.window.windowID == SDL_GetWindowID(window)) {
    event->type = eventWindowResized;
  } else if (e.type == SDL_KEYDOWN) {
    event->type = eventKeyDown;
    event->key = translateKey(e.key.keysym.sym);
    event->repeat = e.key.repeat != 0;
  }
  return true;
}

void platformPostQuit() {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// While a box is up the program waits for it, where the quit that SDL's (or our) handlers make
// of SIGTERM and SIGINT is never read: `timeout` or Ctrl+C would leave it waiting for a click.
// The text is on stderr already, so a signal then ends the process at once, with the status a
// shell reports for a process the signal ended (143 for SIGTERM, 130 for Ctrl+C).
static void endDuringBox(int signal) { _exit(128 + signal); }

// SDL shows an X11 box from a child process of its own (fork, then waitpid): the box must go with
// the program, or a SIGTERM to the program alone would leave it on the screen. The child learns
// at its start that it dies with its parent.
static volatile sig_atomic_t boxUp = 0;
static pid_t boxParent = 0;
static void boxChildDiesWithParent() {
  if (!boxUp) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != boxParent) _exit(1);  // the parent ended before the line above
}

void platformMessageBox(bool error, const char* text) {
  // Without a video driver that can show it, the box fails at once; stderr already has the text.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) return;
  static bool forkHookSet = false;
  if (!forkHookSet) forkHookSet = pthread_atfork(nullptr, nullptr, boxChildDiesWithParent) == 0;
  boxParent = getpid();
  struct sigaction end {}, beforeInt {}, beforeTerm {};
  end.sa_handler = endDuringBox;
  sigemptyset(&end.sa_mask);
  sigaction(SIGINT, &end, &beforeInt);
  sigaction(SIGTERM, &end, &beforeTerm);
  boxUp = 1;
  SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING, "VORN", text,
                           window);
  boxUp = 0;
  sigaction(SIGINT, &beforeInt, nullptr);
  sigaction(SIGTERM, &beforeTerm, nullptr);
}

void platformSleep(uint32_t milliseconds) { SDL_Delay(milliseconds); }
uint32_t platformTicks() { return SDL_GetTicks(); }

int64_t platformMicros() {
  static const uint64_t frequency = SDL_GetPerformanceFrequency();
  uint64_t counter = SDL_GetPerformanceCounter();
  return static_cast<int64_t>(counter / frequency * 1000000 +
                              counter % frequency * 1000000 / frequency);
}

const char* platformOffscreenRoute() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  return window && driver && SDL_strcmp(driver, "offscreen") == 0 ? "egl-pbuffer" : "none";
}

void platformUseOffscreen() {
  // No X server needed: SDL's offscreen driver renders through EGL into pbuffers.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
}
