// The display half of the platform layer on Win32: display modes, the window and its WGL
// context (a 4-sample pixel format through WGL_ARB_pixel_format), events, message boxes, the
// clock, and Ctrl+C from a console.
//
// Index:
//   state      the one window, its device and rendering contexts, the mode change
//   modes      EnumDisplaySettingsA on the default display
//   window     class, window procedure, pixel formats, open and close
//   events     the message queue as PlatformEvents
//   console    Ctrl+C and friends as a quit request (or an interrupt, offline)
//   the rest   message boxes, the clock, sleeping
#include <windows.h>
#include <mmsystem.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <atomic>
#include <cstdio>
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

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // The numbers a POSIX shell would report: 2 for Ctrl+C, 15 for a request to terminate.
      int signal = event == CTRL_C_EVENT ? 2 : 15;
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

// The 4-sample format through WGL_ARB_pixel_format; 0 when there is none.
static int chooseMultisampleFormat(int depthBits) {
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
  if (!choosePixelFormatARB ||
      !choosePixelFormatARB(deviceContext, attributes, noFloats, 1, &format, &count) || count == 0)
    return 0;
  return format;
}

bool platformOpenWindow(const PlatformWindowDesc& desc) {
  openFailure = openFailedNone;
  platformVideoInit();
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
  } else if (desc.hidden) {
    style = WS_POPUP;  // never shown: the frames are read back, not looked at
    classStyle = 0;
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
  if (!desc.hidden) {
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(window);
  }

  deviceContext = GetDC(window);
  if (!deviceContext) return failOpen(openFailedContext, "GetDC");
  PIXELFORMATDESCRIPTOR pfd;
  fillDescriptor(&pfd, colourBits, desc.depthBits);
  int format = desc.multisample ? chooseMultisampleFormat(desc.depthBits)
                                : ChoosePixelFormat(deviceContext, &pfd);
  if (format == 0)
    return failOpen(desc.multisample ? openFailedPixelFormat : openFailedContext,
                    desc.multisample ? "wglChoosePixelFormatARB" : "ChoosePixelFormat");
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
  return true;
}

bool platformWindowOpen() { return window != nullptr; }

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

int platformSwapInterval() {
  auto getSwapInterval = reinterpret_cast<PFNWGLGETSWAPINTERVALEXTPROC>(
      reinterpret_cast<void*>(wglGetProcAddress("wglGetSwapIntervalEXT")));
  return renderContext && getSwapInterval ? getSwapInterval() : 0;
}

// The process is DPI-aware (SetProcessDPIAware at start-up), so the client area is measured in
// the display's own pixels: the drawable's size.
void platformDrawableSize(int* width, int* height) {
  *width = *height = 0;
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
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(renderContext);
    renderContext = nullptr;
  }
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
  if (deviceContext) SwapBuffers(deviceContext);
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
  MessageBoxA(window, text, "VORN",
              (error ? MB_ICONERROR : MB_ICONWARNING) | MB_OK | MB_SETFOREGROUND | MB_TOPMOST);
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
