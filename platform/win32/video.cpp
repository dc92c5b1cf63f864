// The display half of the platform layer on Win32: display modes, the window and its WGL
// context (a 4-sample pixel format through WGL_ARB_pixel_format), events, message boxes, the
// clock, and Ctrl+C from a console.
//
// Index:
//   state      the one window, its device and rendering contexts, the mode change
//   modes      EnumDisplaySettingsA on the default display
//   window     class, window procedure, pixel formats, open and close
//   offscreen  offline frames in a framebuffer object, or a pbuffer where the driver lacks one
//   events     the message queue as PlatformEvents
//   console    Ctrl+C and friends as a quit request (or an interrupt, offline)
//   the rest   message boxes, the clock, sleeping
#include <windows.h>
#include <mmsystem.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <GL/glext.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// ---- state --------------------------------------------------------------------------------
namespace {
// Posted by the window procedure when the viewer asks the display window to close, so that the
// close reaches the main loop as an event of its own (WM_CLOSE is sent, never queued).
constexpr UINT kCloseRequest = WM_APP + 1;

HWND window = nullptr;
HDC deviceContext = nullptr;
HGLRC renderContext = nullptr;
bool changedMode = false;
bool offscreen = false;
bool cursorShown = true;
PlatformOpenFailure openFailure = openFailedNone;
char errorText[512];
DWORD mainThread = 0;
// Fetched on the first (plain) context: it is what makes the multisampled one.
PFNWGLCHOOSEPIXELFORMATARBPROC choosePixelFormatARB = nullptr;

// Offline rendering: where the frames are drawn (see "offscreen" below).
enum OffscreenRoute { routeNone, routeFramebuffer, routePbuffer };
OffscreenRoute offscreenRoute = routeNone;
int offscreenWidth = 0, offscreenHeight = 0;
GLuint framebuffer = 0, colourBuffer = 0, depthBuffer = 0;
PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffers = nullptr;
HPBUFFERARB pbuffer = nullptr;
HDC pbufferDC = nullptr;
PFNWGLRELEASEPBUFFERDCARBPROC releasePbufferDC = nullptr;
PFNWGLDESTROYPBUFFERARBPROC destroyPbuffer = nullptr;
}  // namespace

const char* platformError() { return errorText; }
void platformSetError(const char* text) { std::snprintf(errorText, sizeof errorText, "%s", text); }

static void rememberError(const char* what) {
  DWORD code = GetLastError();
  char message[256] = "";
  if (code)
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   message, sizeof message, nullptr);
  for (char* end = message + std::strlen(message); end > message && (end[-1] == '\n' || end[-1] == '\r');)
    *--end = 0;
  if (*message)
    std::snprintf(errorText, sizeof errorText, "%s: %s", what, message);
  else
    std::snprintf(errorText, sizeof errorText, "%s failed (error %lu)", what,
                  static_cast<unsigned long>(code));
}

// ---- console ------------------------------------------------------------------------------
namespace {
std::atomic<bool> interruptsCaught{false};
std::atomic<int> interruptSignal{0};
// While a message box is up the main thread waits in the box's own loop, which would take the
// quit posted below as a plain close: the text is on stderr already, so an interrupt then ends
// the process at once, with a shell's status for it (130 for Ctrl+C, 143 for a termination).
std::atomic<bool> boxUp{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // The numbers a POSIX shell would report: 2 for Ctrl+C, 15 for a request to terminate.
      int signal = event == CTRL_C_EVENT ? 2 : 15;
      if (boxUp) ExitProcess(128 + signal);
      int none = 0;
      interruptSignal.compare_exchange_strong(none, signal);
      // Live, an interrupt is a quit request like SDL's; offline runs poll platformInterrupt.
      if (!interruptsCaught) PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
}  // namespace

void platformCatchInterrupts() { interruptsCaught = true; }
int platformInterrupt() { return interruptSignal; }

// ---- modes --------------------------------------------------------------------------------
static bool readMode(int index, DEVMODEA* mode) {
  std::memset(mode, 0, sizeof *mode);
  mode->dmSize = sizeof *mode;
  mode->dmDriverExtra = 0;
  return EnumDisplaySettingsA(nullptr, static_cast<DWORD>(index), mode) != 0;
}

bool platformVideoInit() {
  static bool started = false;
  if (started) return true;
  started = true;
  mainThread = GetCurrentThreadId();
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  // Sleep and timeGetTime to the millisecond, as the pause mode's waits assume.
  timeBeginPeriod(1);
  // The display's pixels are the program's pixels: no scaling behind its back.
  SetProcessDPIAware();
  return true;
}

void platformUseOffscreen() { offscreen = true; }

const char* platformDisplayName() {
  static char name[CCHDEVICENAME + 1];
  DEVMODEA mode;
  if (!readMode(ENUM_CURRENT_SETTINGS, &mode)) return "Display";
  std::snprintf(name, sizeof name, "%.*s", CCHDEVICENAME, reinterpret_cast<const char*>(mode.dmDeviceName));
  return *name ? name : "Display";
}

int platformModeCount() {
  DEVMODEA mode;
  int n = 0;
  while (readMode(n, &mode)) ++n;
  return n;
}

bool platformGetMode(int index, PlatformMode* mode) {
  DEVMODEA m;
  if (index < 0 || !readMode(index, &m)) return false;
  mode->index = index;
  mode->width = static_cast<int>(m.dmPelsWidth);
  mode->height = static_cast<int>(m.dmPelsHeight);
  mode->bitsPerPixel = static_cast<int>(m.dmBitsPerPel);
  mode->refreshRate = static_cast<int>(m.dmDisplayFrequency);
  return true;
}

bool platformDesktopMode(PlatformMode* mode) {
  DEVMODEA m;
  if (!readMode(ENUM_CURRENT_SETTINGS, &m)) return false;
  *mode = PlatformMode{-1, static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight),
                       static_cast<int>(m.dmBitsPerPel), static_cast<int>(m.dmDisplayFrequency)};
  return true;
}

// A monitor may stretch a full-screen mode of another shape than the desktop's.
bool platformFullscreenSquarePixels() { return false; }

// ---- window -------------------------------------------------------------------------------
static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // The close button or Alt+F4: the program decides (the shell turns it into a quit).
      PostMessageA(hwnd, kCloseRequest, 0, 0);
      return 0;
    case WM_SYSCOMMAND:
      // No screen saver or monitor power-off in the middle of the production.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
      break;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && !cursorShown) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Each window has its class, named as its title ("VORN", "VORN (FSAA)").
static bool registerClass(const char* name, UINT style) {
  WNDCLASSA existing;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (GetClassInfoA(instance, name, &existing)) return true;
  WNDCLASSA c{};
  // CS_OWNDC: the device context the GL context was made for stays the window's own.
  c.style = style | CS_OWNDC;
  c.lpfnWndProc = windowProc;
  c.hInstance = instance;
  c.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
  c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  c.lpszClassName = name;
  return RegisterClassA(&c) != 0;
}

PlatformOpenFailure platformOpenFailure() { return openFailure; }

static bool failOpen(PlatformOpenFailure stage, const char* what) {
  openFailure = stage;
  rememberError(what);
  return false;
}

static void fillDescriptor(PIXELFORMATDESCRIPTOR* pfd, int colourBits, int depthBits) {
  std::memset(pfd, 0, sizeof *pfd);
  pfd->nSize = sizeof *pfd;
  pfd->nVersion = 1;
  pfd->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd->iPixelType = PFD_TYPE_RGBA;
  pfd->cColorBits = static_cast<BYTE>(colourBits);
  pfd->cDepthBits = static_cast<BYTE>(depthBits);
  pfd->cStencilBits = 0;
  pfd->iLayerType = PFD_MAIN_PLANE;
}

// The 4-sample format through WGL_ARB_pixel_format on a device context; 0 when there is none.
static int chooseMultisampleFormat(PFNWGLCHOOSEPIXELFORMATARBPROC choose, HDC dc, int depthBits) {
  const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB, 1,
                            WGL_SUPPORT_OPENGL_ARB, 1,
                            WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
                            WGL_COLOR_BITS_ARB, 24,
                            WGL_ALPHA_BITS_ARB, 8,
                            WGL_DEPTH_BITS_ARB, depthBits,
                            WGL_STENCIL_BITS_ARB, 0,
                            WGL_DOUBLE_BUFFER_ARB, 1,
                            WGL_SAMPLE_BUFFERS_ARB, 1,
                            WGL_SAMPLES_ARB, 4,
                            0, 0};
  const FLOAT noFloats[] = {0, 0};
  int format = 0;
  UINT count = 0;
  if (!choose || !choose(dc, attributes, noFloats, 1, &format, &count) || count == 0) return 0;
  return format;
}

bool platformMultisampleAvailable() {
  // WGL answers for pixel formats only through a context: a window that is never shown (no
  // WS_VISIBLE, so nothing reaches the screen), a plain context on it for the entry point, the
  // display's own 4-sample request, then all of it goes. A context current before (none, as the
  // dialog draws with GDI) is current again after.
  const char* className = "VORN probe";
  if (!registerClass(className, 0)) return false;
  HWND probe = CreateWindowExA(0, className, className, WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (!probe) return false;
  HDC dc = GetDC(probe);
  HGLRC previousContext = wglGetCurrentContext();
  HDC previousDC = wglGetCurrentDC();
  HGLRC context = nullptr;
  int format = 0;
  PIXELFORMATDESCRIPTOR pfd;
  fillDescriptor(&pfd, 32, 16);
  int plain = dc ? ChoosePixelFormat(dc, &pfd) : 0;
  if (plain && SetPixelFormat(dc, plain, &pfd) && (context = wglCreateContext(dc)) != nullptr &&
      wglMakeCurrent(dc, context)) {
    auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglChoosePixelFormatARB")));
    format = chooseMultisampleFormat(choose, dc, 16);
  }
  wglMakeCurrent(previousDC, previousContext);
  if (context) wglDeleteContext(context);
  if (dc) ReleaseDC(probe, dc);
  DestroyWindow(probe);
  return format != 0;
}

static bool openOffscreen(const PlatformWindowDesc& desc);

bool platformOpenWindow(const PlatformWindowDesc& desc) {
  openFailure = openFailedNone;
  platformVideoInit();
  if (desc.hidden) return openOffscreen(desc);
  DEVMODEA mode;
  int colourBits = 32;
  if (desc.fullscreen) {
    if (!readMode(desc.modeIndex, &mode)) return failOpen(openFailedModeChange, "EnumDisplaySettingsA");
    colourBits = static_cast<int>(mode.dmBitsPerPel);
  }

  DWORD style, exStyle = 0;
  UINT classStyle;
  int x = desc.x, y = desc.y, width = desc.width, height = desc.height;
  if (desc.fullscreen) {
    style = WS_POPUP | WS_VISIBLE;
    classStyle = 0;
    x = y = 0;
    exStyle = WS_EX_TOPMOST;
  } else {
    style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    classStyle = CS_HREDRAW | CS_VREDRAW;
    // The picture area is exactly width x height: the frame is added around it.
    RECT r{0, 0, desc.width, desc.height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  if (!registerClass(desc.title, classStyle)) return failOpen(openFailedWindow, "RegisterClassA");

  if (desc.fullscreen) {
    // The mode first, so that the window covers the new desktop.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    if (result != DISP_CHANGE_SUCCESSFUL) {
      openFailure = openFailedModeChange;
      std::snprintf(errorText, sizeof errorText, "ChangeDisplaySettingsA failed (%ld)", result);
      return false;
    }
    changedMode = true;
  }
  window = CreateWindowExA(exStyle, desc.title, desc.title, style, x, y, width, height, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) return failOpen(openFailedWindow, "CreateWindowExA");
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  SetForegroundWindow(window);
  SetFocus(window);

  deviceContext = GetDC(window);
  if (!deviceContext) return failOpen(openFailedContext, "GetDC");
  PIXELFORMATDESCRIPTOR pfd;
  fillDescriptor(&pfd, colourBits, desc.depthBits);
  int format = desc.multisample
                   ? chooseMultisampleFormat(choosePixelFormatARB, deviceContext, desc.depthBits)
                   : ChoosePixelFormat(deviceContext, &pfd);
  if (format == 0 && desc.multisample) {
    // The call succeeds with no format found, leaving an unrelated error code behind (Wine 10
    // reports "Access denied"): say what was not found instead.
    openFailure = openFailedPixelFormat;
    platformSetError("wglChoosePixelFormatARB: the display has no pixel format with 4 samples");
    return false;
  }
  if (format == 0) return failOpen(openFailedContext, "ChoosePixelFormat");
  if (!SetPixelFormat(deviceContext, format, &pfd)) {
    return failOpen(desc.multisample ? openFailedPixelFormat : openFailedContext, "SetPixelFormat");
  }
  renderContext = wglCreateContext(deviceContext);
  if (!renderContext) return failOpen(openFailedContext, "wglCreateContext");
  if (!wglMakeCurrent(deviceContext, renderContext)) return failOpen(openFailedContext, "wglMakeCurrent");
  if (!desc.multisample && !choosePixelFormatARB)
    choosePixelFormatARB = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglChoosePixelFormatARB")));
  // Frames are drawn back to back, the song sets the pace.
  if (auto swapInterval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(
          reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT"))))
    swapInterval(0);
  platformDrainGlErrors();  // what the driver's WGL calls on the new context left pending
  return true;
}

// ---- offscreen ----------------------------------------------------------------------------
// Offline frames (--frame, --capture, the contact sheet, the timedemo) are drawn into a buffer
// the program owns: a framebuffer object (EXT_framebuffer_object), or a WGL pbuffer
// (WGL_ARB_pbuffer) where the driver has no framebuffer objects. Never into a window: a hidden
// window owns no pixels on the screen, and a driver need not keep what it draws there (the
// pixel-ownership test). The small window made here only carries the first context, which the
// framebuffer object lives in or the pbuffer's entry points come from; it is never drawn into.
// VORN_OFFSCREEN=fbo or =pbuffer asks for one route (the tests take both); a driver without it
// then fails with a message saying so.

// Whole entries of a blank-separated extension list.
static bool extensionListed(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length)
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

template <typename Proc>
static Proc wglProc(const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

static bool failOffscreen(const char* text) {
  openFailure = openFailedContext;
  platformSetError(text);
  return false;
}

// The buffers of the offscreen display on Linux, so that both draw the same frames: 8-bit red,
// green and blue without alpha (the blends that weigh by the destination's alpha then see 1,
// as there), 24-bit depth, no stencil (the one stencil mark then passes everything, as there)
// and a single sample.
static bool makeFramebuffer(int width, int height) {
  auto genFramebuffers = wglProc<PFNGLGENFRAMEBUFFERSEXTPROC>("glGenFramebuffersEXT");
  auto bindFramebuffer = wglProc<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT");
  auto genRenderbuffers = wglProc<PFNGLGENRENDERBUFFERSEXTPROC>("glGenRenderbuffersEXT");
  auto bindRenderbuffer = wglProc<PFNGLBINDRENDERBUFFEREXTPROC>("glBindRenderbufferEXT");
  auto renderbufferStorage = wglProc<PFNGLRENDERBUFFERSTORAGEEXTPROC>("glRenderbufferStorageEXT");
  auto attachRenderbuffer =
      wglProc<PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC>("glFramebufferRenderbufferEXT");
  auto checkStatus =
      wglProc<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>("glCheckFramebufferStatusEXT");
  deleteFramebuffers = wglProc<PFNGLDELETEFRAMEBUFFERSEXTPROC>("glDeleteFramebuffersEXT");
  deleteRenderbuffers = wglProc<PFNGLDELETERENDERBUFFERSEXTPROC>("glDeleteRenderbuffersEXT");
  if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer ||
      !renderbufferStorage || !attachRenderbuffer || !checkStatus || !deleteFramebuffers ||
      !deleteRenderbuffers)
    return failOffscreen("the driver lists EXT_framebuffer_object but lacks its entry points");
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &largest);
  if (width > largest || height > largest) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "a %dx%d picture is larger than the driver's largest framebuffer (%dx%d)",
                  width, height, largest, largest);
    return failOffscreen(text);
  }
  genFramebuffers(1, &framebuffer);
  bindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
  genRenderbuffers(1, &colourBuffer);
  bindRenderbuffer(GL_RENDERBUFFER_EXT, colourBuffer);
  renderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGB8, width, height);
  attachRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                     colourBuffer);
  genRenderbuffers(1, &depthBuffer);
  bindRenderbuffer(GL_RENDERBUFFER_EXT, depthBuffer);
  renderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
  attachRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                     depthBuffer);
  bindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
  GLenum status = checkStatus(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT || glGetError() != GL_NO_ERROR) {
    char text[160];
    std::snprintf(text, sizeof text, "the %dx%d framebuffer object is incomplete (status 0x%x)",
                  width, height, static_cast<unsigned>(status));
    return failOffscreen(text);
  }
  // The frame is drawn and read in the colour attachment (an object's only buffer).
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  offscreenRoute = routeFramebuffer;
  return true;
}

// A pbuffer of the same buffers, and a context of its own on it; the first context goes.
static bool makePbuffer(int width, int height, int depthBits) {
  auto extensionsOf = wglProc<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB");
  const char* wglExtensions = extensionsOf ? extensionsOf(deviceContext) : nullptr;
  auto choose = wglProc<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
  auto create = wglProc<PFNWGLCREATEPBUFFERARBPROC>("wglCreatePbufferARB");
  auto getDC = wglProc<PFNWGLGETPBUFFERDCARBPROC>("wglGetPbufferDCARB");
  auto query = wglProc<PFNWGLQUERYPBUFFERARBPROC>("wglQueryPbufferARB");
  releasePbufferDC = wglProc<PFNWGLRELEASEPBUFFERDCARBPROC>("wglReleasePbufferDCARB");
  destroyPbuffer = wglProc<PFNWGLDESTROYPBUFFERARBPROC>("wglDestroyPbufferARB");
  if (!extensionListed(wglExtensions, "WGL_ARB_pbuffer") ||
      !extensionListed(wglExtensions, "WGL_ARB_pixel_format") || !choose || !create || !getDC ||
      !query || !releasePbufferDC || !destroyPbuffer)
    return failOffscreen(
        "the graphics driver offers neither framebuffer objects (EXT_framebuffer_object) nor "
        "pbuffers (WGL_ARB_pbuffer) for offline rendering");
  const bool multisampleKnown = extensionListed(wglExtensions, "WGL_ARB_multisample");
  // The same buffers as the framebuffer object's (above). The attributes are minimums: of the
  // formats that have them, the first without alpha and stencil is taken where there is one.
  const int attributes[] = {WGL_DRAW_TO_PBUFFER_ARB, 1,
                            WGL_SUPPORT_OPENGL_ARB, 1,
                            WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB,
                            WGL_RED_BITS_ARB, 8,
                            WGL_GREEN_BITS_ARB, 8,
                            WGL_BLUE_BITS_ARB, 8,
                            WGL_DEPTH_BITS_ARB, depthBits,
                            // one sample: a multisampled read-back would be unresolved
                            multisampleKnown ? WGL_SAMPLE_BUFFERS_ARB : 0, 0,
                            0, 0};
  const FLOAT noFloats[] = {0, 0};
  int formats[64];
  UINT count = 0;
  if (!choose(deviceContext, attributes, noFloats, 64, formats, &count) || count == 0)
    return failOffscreen("no pbuffer pixel format with 8-bit colour and 24-bit depth");
  int format = formats[0];
  if (auto describe = wglProc<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB")) {
    const int asked[] = {WGL_ALPHA_BITS_ARB, WGL_STENCIL_BITS_ARB, WGL_DEPTH_BITS_ARB};
    for (UINT i = 0; i < count && i < 64; ++i) {
      int values[3] = {-1, -1, -1};
      if (describe(deviceContext, formats[i], 0, 3, asked, values) && values[0] == 0 &&
          values[1] == 0 && values[2] == depthBits) {
        format = formats[i];
        break;
      }
    }
  }
  const int noAttributes[] = {0, 0};
  pbuffer = create(deviceContext, format, width, height, noAttributes);
  if (!pbuffer) {
    rememberError("wglCreatePbufferARB");
    openFailure = openFailedContext;
    return false;
  }
  int madeWidth = 0, madeHeight = 0;
  query(pbuffer, WGL_PBUFFER_WIDTH_ARB, &madeWidth);
  query(pbuffer, WGL_PBUFFER_HEIGHT_ARB, &madeHeight);
  if (madeWidth != width || madeHeight != height) {
    char text[160];
    std::snprintf(text, sizeof text, "the driver made a %dx%d pbuffer where %dx%d was asked for",
                  madeWidth, madeHeight, width, height);
    return failOffscreen(text);
  }
  pbufferDC = getDC(pbuffer);
  if (!pbufferDC) return failOpen(openFailedContext, "wglGetPbufferDCARB");
  HGLRC pbufferContext = wglCreateContext(pbufferDC);
  if (!pbufferContext) return failOpen(openFailedContext, "wglCreateContext (pbuffer)");
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(renderContext);
  renderContext = pbufferContext;
  if (!wglMakeCurrent(pbufferDC, renderContext))
    return failOpen(openFailedContext, "wglMakeCurrent (pbuffer)");
  // The frame is read where it was drawn: the pbuffer's back buffer if it has one.
  GLint drawBuffer = GL_FRONT;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glReadBuffer(static_cast<GLenum>(drawBuffer));
  offscreenRoute = routePbuffer;
  return true;
}

static bool openOffscreen(const PlatformWindowDesc& desc) {
  const char* asked = std::getenv("VORN_OFFSCREEN");
  if (asked && *asked && std::strcmp(asked, "fbo") != 0 && std::strcmp(asked, "pbuffer") != 0)
    return failOffscreen("VORN_OFFSCREEN: expected fbo or pbuffer");
  const char* className = "VORN offscreen";
  if (!registerClass(className, 0)) return failOpen(openFailedWindow, "RegisterClassA");
  window = CreateWindowExA(0, className, desc.title, WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  if (!window) return failOpen(openFailedWindow, "CreateWindowExA");
  deviceContext = GetDC(window);
  if (!deviceContext) return failOpen(openFailedContext, "GetDC");
  PIXELFORMATDESCRIPTOR pfd;
  fillDescriptor(&pfd, 32, desc.depthBits);
  int format = ChoosePixelFormat(deviceContext, &pfd);
  if (format == 0) return failOpen(openFailedContext, "ChoosePixelFormat");
  if (!SetPixelFormat(deviceContext, format, &pfd)) return failOpen(openFailedContext, "SetPixelFormat");
  renderContext = wglCreateContext(deviceContext);
  if (!renderContext) return failOpen(openFailedContext, "wglCreateContext");
  if (!wglMakeCurrent(deviceContext, renderContext)) return failOpen(openFailedContext, "wglMakeCurrent");
  offscreenWidth = desc.width;
  offscreenHeight = desc.height;

  const bool haveFramebuffers = extensionListed(
      reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_EXT_framebuffer_object");
  const bool wantPbuffer = asked && std::strcmp(asked, "pbuffer") == 0;
  const bool wantFramebuffer = asked && std::strcmp(asked, "fbo") == 0;
  bool made;
  if (!wantPbuffer && haveFramebuffers)
    made = makeFramebuffer(desc.width, desc.height);
  else if (wantFramebuffer)
    made = failOffscreen("VORN_OFFSCREEN=fbo: the driver has no EXT_framebuffer_object");
  else
    made = makePbuffer(desc.width, desc.height, desc.depthBits);
  if (!made) return false;
  if (auto swapInterval = wglProc<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT")) swapInterval(0);
  platformDrainGlErrors();  // what the driver's WGL calls on the new context left pending
  return true;
}

const char* platformOffscreenRoute() {
  switch (offscreenRoute) {
    case routeFramebuffer: return "fbo";
    case routePbuffer: return "pbuffer";
    default: return "none";
  }
}

bool platformWindowOpen() { return window != nullptr; }
bool platformDisplayLost() { return false; }

// Swaps wait for the refresh through WGL_EXT_swap_control; -1 (adaptive: a late frame shows at
// once) needs WGL_EXT_swap_control_tear, so a driver without it refuses -1 and takes 1.
bool platformSetVsync(bool on) {
  auto swapInterval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(
      reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
  if (!renderContext || !swapInterval) {
    platformSetError("wglSwapIntervalEXT is not available");
    return false;
  }
  if (!on ? swapInterval(0) : (swapInterval(-1) || swapInterval(1))) return true;
  rememberError("wglSwapIntervalEXT");
  return false;
}

// Run started the program: nothing to wait for.
int platformAwaitPlay() { return -1; }

int platformSwapInterval() {
  auto getSwapInterval = reinterpret_cast<PFNWGLGETSWAPINTERVALEXTPROC>(
      reinterpret_cast<void*>(wglGetProcAddress("wglGetSwapIntervalEXT")));
  return renderContext && getSwapInterval ? getSwapInterval() : 0;
}

// The process is DPI-aware (SetProcessDPIAware at start-up), so the client area is measured in
// the display's own pixels: the drawable's size.
void platformDrawableSize(int* width, int* height) {
  *width = *height = 0;
  if (offscreenRoute != routeNone) {
    *width = offscreenWidth;
    *height = offscreenHeight;
    return;
  }
  RECT client;
  if (window && GetClientRect(window, &client)) {
    *width = client.right - client.left;
    *height = client.bottom - client.top;
  }
}

static const char* displayChangeName(LONG code) {
  switch (code) {
    case DISP_CHANGE_RESTART: return "DISP_CHANGE_RESTART";
    case DISP_CHANGE_BADFLAGS: return "DISP_CHANGE_BADFLAGS";
    case DISP_CHANGE_FAILED: return "DISP_CHANGE_FAILED";
    case DISP_CHANGE_BADMODE: return "DISP_CHANGE_BADMODE";
    case DISP_CHANGE_NOTUPDATED: return "DISP_CHANGE_NOTUPDATED";
    default: return "";
  }
}

bool platformCloseWindow() {
  bool restored = true;
  if (renderContext) {
    // The framebuffer object's names belong to this context: freed while it is current.
    if (framebuffer && deleteFramebuffers) deleteFramebuffers(1, &framebuffer);
    if (colourBuffer && deleteRenderbuffers) deleteRenderbuffers(1, &colourBuffer);
    if (depthBuffer && deleteRenderbuffers) deleteRenderbuffers(1, &depthBuffer);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(renderContext);
    renderContext = nullptr;
  }
  framebuffer = colourBuffer = depthBuffer = 0;
  if (pbuffer) {
    if (pbufferDC && releasePbufferDC) releasePbufferDC(pbuffer, pbufferDC);
    if (destroyPbuffer) destroyPbuffer(pbuffer);
    pbuffer = nullptr;
  }
  pbufferDC = nullptr;
  offscreenRoute = routeNone;
  if (deviceContext) {
    ReleaseDC(window, deviceContext);
    deviceContext = nullptr;
  }
  if (window) {
    DestroyWindow(window);
    window = nullptr;
  }
  if (changedMode) {
    // Back to the mode in the registry: the desktop's.
    LONG result = ChangeDisplaySettingsA(nullptr, 0);
    if (result != DISP_CHANGE_SUCCESSFUL) {
      const char* name = displayChangeName(result);
      if (*name)
        platformSetError(name);
      else
        std::snprintf(errorText, sizeof errorText, "%ld", result);
      restored = false;
    }
    changedMode = false;
  }
  return restored;
}

void platformSwap() {
  // Offline frames are read back, never presented: the commands only need to be on their way.
  if (offscreenRoute != routeNone)
    glFlush();
  else if (deviceContext)
    SwapBuffers(deviceContext);
}

void* platformGetProc(const char* name) {
  // wglGetProcAddress knows the extensions only; OpenGL 1.1 itself is opengl32.dll's.
  void* p = reinterpret_cast<void*>(wglGetProcAddress(name));
  if (p == nullptr || p == reinterpret_cast<void*>(1) || p == reinterpret_cast<void*>(2) ||
      p == reinterpret_cast<void*>(3) || p == reinterpret_cast<void*>(-1)) {
    static HMODULE gl = LoadLibraryA("opengl32.dll");
    p = gl ? reinterpret_cast<void*>(GetProcAddress(gl, name)) : nullptr;
  }
  return p;
}

const char* const platformMultisampleEntry = "wglChoosePixelFormatARB";

void platformShowCursor(bool show) {
  if (show == cursorShown) return;
  cursorShown = show;
  ShowCursor(show ? TRUE : FALSE);
  if (!show && window) SetCursor(nullptr);
}

// ---- events -------------------------------------------------------------------------------
static PlatformKey translateKey(WPARAM key) {
  switch (key) {
    case VK_ESCAPE: return keyEscape;
    case VK_PAUSE: return keyPause;
    case VK_PRIOR: return keyPageUp;
    case VK_NEXT: return keyPageDown;
    case VK_HOME: return keyHome;
    default: return keyNone;
  }
}

bool platformPollEvent(PlatformEvent* event) {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  event->type = eventOther;
  event->key = keyNone;
  event->repeat = false;
  if (msg.message == WM_QUIT) {
    event->type = eventQuit;
    return true;
  }
  if (msg.message == kCloseRequest && msg.hwnd == window && window) {
    event->type = eventWindowClose;
    return true;
  }
  if (msg.message == WM_KEYDOWN) {
    event->type = eventKeyDown;
    event->key = translateKey(msg.wParam);
    event->repeat = (msg.lParam & (1 << 30)) != 0;  // the key was already down
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void platformPostQuit() { PostQuitMessage(0); }

// ---- the rest -----------------------------------------------------------------------------
void platformMessageBox(bool error, const char* text) {
  // Offline runs are for machines and scripts: stderr has the text, nobody would close a box.
  if (offscreen) return;
  boxUp = true;
  MessageBoxA(window, text, "VORN",
              (error ? MB_ICONERROR : MB_ICONWARNING) | MB_OK | MB_SETFOREGROUND | MB_TOPMOST);
  boxUp = false;
}

void platformSleep(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t platformTicks() {
  static const DWORD start = timeGetTime();
  return static_cast<uint32_t>(timeGetTime() - start);
}

int64_t platformMicros() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const int64_t f = frequency.QuadPart, c = counter.QuadPart;
  return c / f * 1000000 + c % f * 1000000 / f;
}
