// SDL2 implementation of the display half of the platform layer.
#include <SDL.h>

#include <cstdio>

#include "platform/platform.h"

// Keeps one SDL2 window with its OpenGL context and offers drawing, display modes, key events,
// message boxes and timing around it. Opening starts SDL's video part if needed and stores both
// handles in the statics here, which swapping and closing then use. Failures while starting or
// opening leave their text in one shared buffer. Modes are read from display 0, so an index from
// the mode queries fits the one used for opening.
static SDL_Window* window = nullptr;
static SDL_GLContext context = nullptr;
static bool changedMode = false;
static char errorText[512];

static void rememberError(const char* what) {
  // Must run before another SDL call can replace SDL's message; text past 511 characters is cut.
  std::snprintf(errorText, sizeof errorText, "%s: %s", what, SDL_GetError());
}

// The pointer stays valid, but the next failure overwrites its text, and success does not clear
// it.
const char* platformError() { return errorText; }

bool platformVideoInit() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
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
  // SDL reports failure as a negative count; 0 lets a loop over the modes simply do nothing.
  return n < 0 ? 0 : n;
}

bool platformGetMode(int index, PlatformMode* mode) {
  SDL_DisplayMode m;
  if (SDL_GetDisplayMode(0, index, &m) != 0) return false;
  mode->index = index;
  mode->width = m.w;
  mode->height = m.h;
  // Counts storage, not colour bits: a format with 24 colour bits in 4 bytes gives 32.
  mode->bitsPerPixel = SDL_BYTESPERPIXEL(m.format) * 8;
  mode->refreshRate = m.refresh_rate;
  return true;
}

bool platformOpenWindow(const PlatformWindowDesc& desc) {
  if (!platformVideoInit()) return false;
  // Attributes must be set before the window exists, because SDL chooses its pixel format at
  // creation.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, desc.multisample ? 8 : 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, desc.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, desc.multisample ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, desc.multisample ? 4 : 0);

  Uint32 flags = SDL_WINDOW_OPENGL;
  flags |= desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  window = SDL_CreateWindow(desc.title, 0, 0, desc.width, desc.height, flags);
  if (!window) {
    rememberError("SDL_CreateWindow");
    return false;
  }
  // From here on a false return leaves the window set, so platformWindowOpen says true until
  // platformCloseWindow releases it.
  if (desc.fullscreen) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, desc.modeIndex, &mode) != 0 ||
        SDL_SetWindowDisplayMode(window, &mode) != 0) {
      rememberError("SDL_SetWindowDisplayMode");
      return false;
    }
    changedMode = true;
  }
  context = SDL_GL_CreateContext(window);
  if (!context) {
    rememberError("SDL_GL_CreateContext");
    return false;
  }
  if (SDL_GL_MakeCurrent(window, context) != 0) {
    rememberError("SDL_GL_MakeCurrent");
    return false;
  }
  SDL_GL_SetSwapInterval(0);  // frames are drawn back to back, the song sets the pace
  return true;
}

bool platformWindowOpen() { return window != nullptr; }

// Works after a partly failed open and when called twice, since each handle is tested and then
// cleared. The context goes before the window it draws to.
void platformCloseWindow() {
  if (context) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  if (window) {
    // Leaving full screen through SDL returns display 0 to the desktop's mode.
    if (changedMode) SDL_SetWindowFullscreen(window, 0);
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  changedMode = false;
}

void platformSwap() {
  if (window) SDL_GL_SwapWindow(window);
}

void* platformGetProc(const char* name) { return SDL_GL_GetProcAddress(name); }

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

// False means the queue is empty. Events of no interest still return true as eventOther, so a
// draining loop does not stop early.
bool platformPollEvent(PlatformEvent* event) {
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return false;
  event->type = eventOther;
  event->key = keyNone;
  event->repeat = false;
  if (e.type == SDL_QUIT) {
    event->type = eventQuit;
  } else if (e.type == SDL_KEYDOWN) {
    event->type = eventKeyDown;
    event->key = translateKey(e.key.keysym.sym);
    event->repeat = e.key.repeat != 0;
  }
  return true;
}

void platformMessageBox(bool error, const char* text) {
  // Without a video driver that can show it, the box fails at once; stderr already has the text.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) return;
  // Blocks until the box is dismissed; with no window open it has no parent.
  SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING, "VORN", text,
                           window);
}

void platformSleep(uint32_t milliseconds) { SDL_Delay(milliseconds); }
// Wraps after about 49 days; unsigned subtraction still gives the right span: 5 - 4294967290 is
// 11.
uint32_t platformTicks() { return SDL_GetTicks(); }
