/*
 * Builds two offscreen EGL contexts, one desktop OpenGL and one OpenGL ES 2, each with a pbuffer
 * of its own on one shared display. The handles live in file statics that openSceneContexts fills,
 * so it has to succeed before either use function is called. It ends with the ES context current,
 * because the fixed-function layer is initialised there. After that, callers pick a context before
 * drawing or reading back.
 */
#include "contexts.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "fixedgl/fixedgl.h"

namespace {
EGLDisplay display = EGL_NO_DISPLAY;
EGLSurface desktopSurface = EGL_NO_SURFACE, layerSurface = EGL_NO_SURFACE;
EGLContext desktopContext = EGL_NO_CONTEXT, layerContext = EGL_NO_CONTEXT;

// eglGetError also resets the code it returns, so this must run before any further EGL call.
std::string eglFailure(const char* what) {
  char code[32];
  std::snprintf(code, sizeof code, " (EGL error 0x%04X)", eglGetError());
  return std::string(what) + code;
}

// A pbuffer of the config that suits one API, sized for the scenes.
std::string makeSurface(EGLint renderable, int width, int height, EGLSurface* surface,
                        EGLConfig* chosen) {
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderable,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                               EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_STENCIL_SIZE, 8,
                               EGL_NONE};
  EGLint count = 0;
  // A search that matches nothing still returns true, hence the test of count; the text then
  // carries 0x3000, EGL's success code.
  if (!eglChooseConfig(display, attributes, chosen, 1, &count) || count < 1)
    return eglFailure("no RGBA8 pbuffer config with depth and stencil");
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  *surface = eglCreatePbufferSurface(display, *chosen, size);
  if (*surface == EGL_NO_SURFACE) return eglFailure("eglCreatePbufferSurface");
  return "";
}
}  // namespace

std::string openSceneContexts(int width, int height) {
  if (display != EGL_NO_DISPLAY) return "";
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return "no eglGetPlatformDisplayEXT";
  display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    return eglFailure("the surfaceless EGL display");

  EGLConfig config;
  std::string failure = makeSurface(EGL_OPENGL_BIT, width, height, &desktopSurface, &config);
  if (!failure.empty()) return failure;
  // eglCreateContext makes a context for the API bound on this thread, which is ES by default, so
  // each creation binds its own API first.
  eglBindAPI(EGL_OPENGL_API);
  desktopContext = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (desktopContext == EGL_NO_CONTEXT) return eglFailure("the desktop GL context");

  failure = makeSurface(EGL_OPENGL_ES2_BIT, width, height, &layerSurface, &config);
  if (!failure.empty()) return failure;
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  layerContext = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
  if (layerContext == EGL_NO_CONTEXT) return eglFailure("the GLES 2 context");
  // fixedglInit has to find the ES context current.
  useLayerContext();
  if (!fixedglInit()) return std::string("fixedglInit: ") + fixedglError();
  return "";
}

void useDesktopContext() {
  eglBindAPI(EGL_OPENGL_API);
  eglMakeCurrent(display, desktopSurface, desktopSurface, desktopContext);
}

void useLayerContext() {
  eglBindAPI(EGL_OPENGL_ES_API);
  eglMakeCurrent(display, layerSurface, layerSurface, layerContext);
}
