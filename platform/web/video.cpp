// The display half of the platform layer in a browser page: the canvas and its WebGL 1 context
// (html5.h), the page's sizes as display modes, keys, a lost context, message boxes on the page,
// the clock and the sleeps.
//
// The program's display in a page is always a window: its canvas's drawing buffer has square
// pixels and the shape of the 16:9 picture, and the page fits that canvas, undistorted, into
// whatever it shows it in (its window, the screen in full screen, either after the device
// turns). Full screen is the page's business (the Fullscreen API wants a viewer's click); the
// page tells the program when the viewer leaves it, and passes on its touch controls.
//
// The program is built with Asyncify (cmake/web.cmake): a swap hands the browser its turn until
// the next animation frame, and a sleep until a timer fires, so that the shell's own loops (the
// precalc with its loading bar, the main loop, the pause mode) run unchanged while the page
// paints, plays and takes input in between. The page's script (platform/web/vorn-page.js) is
// reached through Module.vornPage.
//
// Index:
//   state      the context, the event queue, the last error
//   modes      the sizes the page offers (its window's size and common ones that fit the screen)
//   window     keys, canvas size, WebGL attributes, close, a lost context
//   the page   what the page's own controls ask of the program
//   frames     swap (an animation frame, or a plain turn of the event loop offline)
//   events     the queue
//   the rest   message boxes, the clock, sleeping, the cursor
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>
#include <deque>

#include "fixedgl/fixedgl.h"
#include "platform/platform.h"

// ---- state --------------------------------------------------------------------------------
namespace {
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
bool offscreen = false;
bool vsync = true;
bool lostReported = false;
bool onScreen = false;  // the display is shown (not hidden, not offline): its buffer follows the page
PlatformOpenFailure openFailure = openFailedNone;
char errorText[512];
std::deque<PlatformEvent> events;
constexpr const char* kCanvas = "#canvas";
}  // namespace

const char* platformError() { return errorText; }
void platformSetError(const char* text) { std::snprintf(errorText, sizeof errorText, "%s", text); }

// ---- the page's side ----------------------------------------------------------------------
// Each is a call into the page's script; the page may be missing a hook only in a bare test
// harness, where the defaults below stand.
EM_JS(int, pageModeCount, (), {
  const page = Module.vornPage;
  return page && page.modes ? page.modes.length : 0;
});
EM_JS(int, pageModeSide, (int index, int side), {
  const mode = Module.vornPage.modes[index];
  return side === 0 ? mode[0] : mode[1];
});
EM_JS(void, pageShowDisplay, (int width, int height, int fullscreen, int hidden), {
  if (Module.vornPage) Module.vornPage.showDisplay(width, height, !!fullscreen, !!hidden);
});
EM_JS(void, pageMessage, (int error, const char* text), {
  const message = UTF8ToString(text);
  if (Module.vornPage) Module.vornPage.message(!!error, message);
});
EM_JS(void, pageShowCursor, (int show), {
  if (Module.vornPage) Module.vornPage.showCursor(!!show);
});
EM_JS(void, pageDisplayLost, (), {
  if (Module.vornPage) Module.vornPage.displayLost();
});
EM_JS(void, pageFrameShown, (), {
  if (Module.vornPage) Module.vornPage.frameShown();
});
// The next animation frame: the browser presents what was drawn, then the program goes on.
// The program resumes inside the browser's callback, and when it ends there (exit() at the end
// of the run) emscripten unwinds it by throwing its ExitStatus: caught here, where it is no error,
// instead of surfacing as an uncaught exception (EM_ASYNC_JS resumes it inside a promise that
// nothing catches). Both are Asyncify imports (cmake/web.cmake). A program the page abandoned
// (Module.vornAbandoned: an early start it no longer needs) is not woken: it ends where it is.
EM_JS(void, pageNextAnimationFrame, (), {
  return Asyncify.handleSleep(wakeUp => requestAnimationFrame(() => {
    if (Module.vornAbandoned) return;
    try { wakeUp(); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
  }));
});
// A turn of the event loop without waiting for the display (offline, or vsync off): a message
// to ourselves, which, unlike a zero timer, is not throttled to 4 ms.
EM_JS(void, pageYield, (), {
  return Asyncify.handleSleep(wakeUp => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      if (Module.vornAbandoned) return;
      try { wakeUp(); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
    };
    channel.port2.postMessage(0);
  });
});

// The early start: the page starts the program when its data is in, while the dialog still
// shows, and hands it Run later. Until then the display is the page's, not yet on the screen:
// the keys stay the dialog's. pageAwaitRun resolves at Run (at once when Run came first) with
// the choices platformAwaitPlay returns; a program the page gives up (the viewer changed FSAA)
// is never woken again. The page is told when the precalc is over either way: the next frame
// is the start-up's black one.
EM_JS(int, pageHoldsRun, (), {
  const page = Module.vornPage;
  return page && page.holdsRun ? 1 : 0;
});
EM_JS(int, pageAwaitRun, (), {
  return Asyncify.handleSleep(wakeUp => Module.vornPage.awaitRun(choices => {
    try { wakeUp(choices); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
  }));
});
EM_JS(void, pagePrecalcDone, (), {
  if (Module.vornPage && Module.vornPage.precalcDone) Module.vornPage.precalcDone();
});

// The drawing buffer's pixels per CSS pixel of a display on the screen: the page's choice
// (vorn-page.js: what ?scale=S asks, else the screen's devicePixelRatio, at most 2, lowered
// while frames fall behind the display), never so many that the buffer's wider side passes
// 4096. A bare page without the hook draws at CSS pixels.
EM_JS(double, pagePixelScale, (int width, int height), {
  const page = Module.vornPage;
  const scale = page && page.pixelScale ? page.pixelScale() : 1;
  return Math.min(scale, 4096 / Math.max(width, height, 1));
});
// The drawing buffer the page wants now, width x 65536 + height, or 0 for the one it has: the
// picture's box changed (a resize, the device turned), the screen's pixel ratio changed (the
// window went to another screen), or the pace lowered or raised the ratio.
EM_JS(int, pageWantedBuffer, (), {
  const page = Module.vornPage;
  const size = page && page.wantedBuffer ? page.wantedBuffer() : null;
  return size ? size[0] * 65536 + size[1] : 0;
});

// ---- modes --------------------------------------------------------------------------------
bool platformVideoInit() { return true; }
void platformUseOffscreen() { offscreen = true; }
const char* platformDisplayName() { return "Browser"; }
int platformModeCount() { return pageModeCount(); }

bool platformGetMode(int index, PlatformMode* mode) {
  if (index < 0 || index >= pageModeCount()) return false;
  mode->index = index;
  mode->width = pageModeSide(index, 0);
  mode->height = pageModeSide(index, 1);
  mode->bitsPerPixel = 32;  // WebGL's drawing buffer is 8 bits a channel with alpha
  mode->refreshRate = 60;   // the page cannot know; animation frames follow the display
  return true;
}

// The page's own window stands for the desktop: it is the first size the page offers.
bool platformDesktopMode(PlatformMode* mode) {
  if (!platformGetMode(0, mode)) return false;
  mode->index = -1;
  return true;
}

// The page lays its canvas out at the canvas's own shape, full screen or not.
bool platformFullscreenSquarePixels() { return true; }

// ---- window -------------------------------------------------------------------------------
PlatformOpenFailure platformOpenFailure() { return openFailure; }

static bool failOpen(PlatformOpenFailure stage, const char* text) {
  openFailure = stage;
  platformSetError(text);
  return false;
}

static PlatformKey translateKey(const char* key) {
  if (std::strcmp(key, "Escape") == 0) return keyEscape;
  if (std::strcmp(key, "Pause") == 0) return keyPause;
  if (std::strcmp(key, "PageUp") == 0) return keyPageUp;
  if (std::strcmp(key, "PageDown") == 0) return keyPageDown;
  if (std::strcmp(key, "Home") == 0) return keyHome;
  return keyNone;
}

// The production's keys are kept from the page (Page Down would scroll it, Home jump to its
// top); every other key does what the browser does with it.
static EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* key, void*) {
  PlatformKey k = translateKey(key->key);
  if (k == keyNone) return EM_FALSE;
  PlatformEvent e{eventKeyDown, k, key->repeat != 0};
  events.push_back(e);
  return EM_TRUE;
}

bool platformOpenWindow(const PlatformWindowDesc& desc) {
  openFailure = openFailedNone;
  if (context) platformCloseWindow();
  lostReported = false;
  // The canvas's drawing buffer is the window's client area; the page fits it into the box it
  // shows the display in, keeping its shape.
  pageShowDisplay(desc.width, desc.height, desc.fullscreen && !desc.hidden, desc.hidden || offscreen);
  // The sizes the page offers are CSS pixels: on the screen the buffer has the device's pixels
  // of that picture (the shell draws at the drawable's size), so that a high-density screen
  // shows the grain and the thin lines as sharp as the native program. Offline frames keep the
  // size asked for.
  int bufferWidth = desc.width, bufferHeight = desc.height;
  onScreen = !desc.hidden && !offscreen;
  if (onScreen) {
    const double scale = pagePixelScale(desc.width, desc.height);
    bufferWidth = static_cast<int>(desc.width * scale + 0.5);
    bufferHeight = static_cast<int>(desc.height * scale + 0.5);
  }
  if (emscripten_set_canvas_element_size(kCanvas, bufferWidth, bufferHeight) != EMSCRIPTEN_RESULT_SUCCESS)
    return failOpen(openFailedWindow, "the page has no canvas for the display");

  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  // The blends read destination alpha, so the drawing buffer keeps an alpha channel; the page
  // stays opaque because the canvas is composited over a black background of its own, and with
  // premultiplied alpha that shows exactly the colours drawn.
  attributes.alpha = EM_TRUE;
  attributes.premultipliedAlpha = EM_TRUE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_TRUE;
  attributes.antialias = desc.multisample ? EM_TRUE : EM_FALSE;
  // The frame copies its scene out of the drawing buffer into the scene's texture (the scene
  // needs the buffer's depth and, with FSAA, its samples; the glow's passes draw into their
  // textures). From an antialiased buffer that is not preserved, chromium's WebGL on ANGLE's
  // Vulkan back end (SwiftShader, lavapipe, many phones) now and then presents a fully black
  // frame instead of the finished one; a preserved buffer is presented whole every time. Only
  // a display on the screen needs it: offline frames are read back, never presented, and are
  // drawn without antialiasing, where preserving costs the timedemo a fifth of its frames.
  attributes.preserveDrawingBuffer =
      desc.multisample && !desc.hidden && !offscreen ? EM_TRUE : EM_FALSE;
  attributes.failIfMajorPerformanceCaveat = EM_FALSE;
  attributes.majorVersion = 1;
  attributes.minorVersion = 0;
  attributes.enableExtensionsByDefault = EM_TRUE;
  context = emscripten_webgl_create_context(kCanvas, &attributes);
  if (context <= 0) {
    context = 0;
    return failOpen(desc.multisample ? openFailedPixelFormat : openFailedContext,
                    "the browser gives this page no WebGL context");
  }
  if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
    emscripten_webgl_destroy_context(context);
    context = 0;
    return failOpen(openFailedContext, "the WebGL context cannot be made current");
  }
  // Antialiasing is only a wish to WebGL: a context without it is no multisampled format.
  EmscriptenWebGLContextAttributes granted;
  if (desc.multisample && (emscripten_webgl_get_context_attributes(context, &granted) !=
                               EMSCRIPTEN_RESULT_SUCCESS ||
                           !granted.antialias)) {
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context);
    context = 0;
    return failOpen(openFailedPixelFormat, "the browser gives this page no antialiased context");
  }
  platformDrainGlErrors();  // what the browser's set-up of the new context left pending
  // The fixed-function layer VORN draws through, on this context.
  if (!fixedglInit()) {
    char reason[400];
    std::snprintf(reason, sizeof reason, "the GLES 2 drawing layer: %s", fixedglError());
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context);
    context = 0;
    return failOpen(openFailedContext, reason);
  }
  if (!desc.hidden && !offscreen && !pageHoldsRun())
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyDown);
  return true;
}

int platformAwaitPlay() {
  pagePrecalcDone();
  if (!pageHoldsRun()) return -1;
  const int choices = pageAwaitRun();
  if (context && onScreen)
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyDown);
  return choices;
}

bool platformWindowOpen() { return context != 0; }

// A context the browser lost stays lost for this program: the page makes a new one for the run
// that goes on from the same song position (platform/web/vorn-page.js).
bool platformDisplayLost() { return context && emscripten_is_webgl_context_lost(context); }

// Offline frames are drawn into the hidden canvas's own drawing buffer.
const char* platformOffscreenRoute() { return context && offscreen ? "canvas" : "none"; }

bool platformCloseWindow() {
  if (context) {
    fixedglShutdown();  // its buffers and programs belong to this context
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context);
    context = 0;
  }
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  return true;
}

// ---- frames -------------------------------------------------------------------------------
extern "C" void vornWebAudioPump();  // platform/web/audio_device.cpp

void platformSwap() {
  if (!context) return;
  // Audio is topped up on every frame as well as on its own timer: a long frame must not
  // starve it.
  vornWebAudioPump();
  if (offscreen || !vsync) {
    pageYield();
  } else {
    pageNextAnimationFrame();
  }
  // The browser loses a context between frames (a driver reset, a tab pushed out of the GPU):
  // nothing more can be drawn, so the run ends as a closed window ends it, before the next
  // frame's calls fail.
  if (platformDisplayLost() && !lostReported) {
    lostReported = true;
    pageDisplayLost();  // the page keeps the song position and waits for a context
    PlatformEvent e{eventQuit, keyNone, false};
    events.push_back(e);
    return;
  }
  pageFrameShown();
}

// Animation frames are the browser's refresh: waiting for them is the only vsync a page has.
bool platformSetVsync(bool on) {
  vsync = on;
  return true;
}

int platformSwapInterval() { return context && vsync && !offscreen ? 1 : 0; }

void platformDrawableSize(int* width, int* height) {
  *width = *height = 0;
  if (context) emscripten_webgl_get_drawing_buffer_size(context, width, height);
}

// A browser may give a context without antialiasing however it is asked (software rendering,
// a blocklisted driver): a canvas of its own, never attached to the page, asks as the display
// would and is let go at once.
EM_JS(int, pageAntialiasAvailable, (), {
  const canvas = document.createElement('canvas');
  const gl = canvas.getContext('webgl', {antialias: true});
  if (!gl) return 0;
  const attributes = gl.getContextAttributes();
  const samples = gl.getParameter(gl.SAMPLES);
  const lose = gl.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return attributes && attributes.antialias && samples >= 4 ? 1 : 0;
});

bool platformMultisampleAvailable() { return pageAntialiasAvailable() != 0; }

// The extension entry points the shell fetches by name are the GL layer's own functions; the
// multisample entry stands for the context attribute (antialias), which every WebGL has.
static void multisampleAvailable() {}

void* platformGetProc(const char* name) {
  if (std::strcmp(name, platformMultisampleEntry) == 0)
    return reinterpret_cast<void*>(&multisampleAvailable);
  return emscripten_webgl_get_proc_address(name);
}

const char* const platformMultisampleEntry = "WebGLContextAttributes.antialias";

void platformShowCursor(bool show) { pageShowCursor(show ? 1 : 0); }

// ---- events -------------------------------------------------------------------------------
bool platformPollEvent(PlatformEvent* event) {
  // A new size for the drawing buffer is taken between two frames, where the program polls:
  // the next frame is drawn whole into the resized buffer in the same turn of the browser
  // (resizing clears a canvas, so a resize between drawing and presenting would show black).
  if (events.empty() && context && onScreen) {
    if (const int wanted = pageWantedBuffer()) {
      if (emscripten_set_canvas_element_size(kCanvas, wanted / 65536, wanted % 65536) ==
          EMSCRIPTEN_RESULT_SUCCESS)
        events.push_back(PlatformEvent{eventWindowResized, keyNone, false});
    }
  }
  if (events.empty()) return false;
  *event = events.front();
  events.pop_front();
  return true;
}

void platformPostQuit() {
  PlatformEvent e{eventQuit, keyNone, false};
  events.push_back(e);
}

// ---- the page -----------------------------------------------------------------------------
// The page's touch controls press the production's keys; leaving full screen by the browser's
// own means (Escape, a phone's back gesture) closes the display, as closing the window does on
// the desktop.
extern "C" EMSCRIPTEN_KEEPALIVE void vornWebPause() {
  events.push_back(PlatformEvent{eventKeyDown, keyPause, false});
}
extern "C" EMSCRIPTEN_KEEPALIVE void vornWebLeave() {
  events.push_back(PlatformEvent{eventKeyDown, keyEscape, false});
}
extern "C" EMSCRIPTEN_KEEPALIVE void vornWebClose() {
  events.push_back(PlatformEvent{eventWindowClose, keyNone, false});
}

// ---- the rest -----------------------------------------------------------------------------
void platformMessageBox(bool error, const char* text) {
  // Offline runs have their errors shown by the page from the program's last line, as the
  // desktop's offline runs have them on stderr only.
  if (offscreen) return;
  pageMessage(error ? 1 : 0, text);
}

void platformSleep(uint32_t milliseconds) { emscripten_sleep(milliseconds); }

uint32_t platformTicks() {
  static const double start = emscripten_get_now();
  return static_cast<uint32_t>(emscripten_get_now() - start);
}

int64_t platformMicros() { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }

// A page has no signals: its run ends through its keys or its own Exit.
void platformCatchInterrupts() {}
int platformInterrupt() { return 0; }
