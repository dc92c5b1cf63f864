// Graphics capability checks at start-up.
#include "shell/capabilities.h"

#include <cstdio>
#include <cstring>

#include "engine/render/compositor.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "shell/display.h"
#include "shell/errors.h"
#include "shell/shell.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

unsigned clampWrapMode = GL_CLAMP;

int vornExtensionListed(const char* extensions, const char* name) {
  if (!extensions || !name) return 0;
  size_t length = std::strlen(name);
  const char* entry = extensions;
  for (;;) {
    const char* end = entry;
    while (*end && *end != ' ') ++end;
    // Whole entries only: a prefix of a longer entry, or a longer name, is no match. Empty
    // entries (two blanks in a row) have length 0 and so never match a name.
    if (static_cast<size_t>(end - entry) == length && length > 0 &&
        std::memcmp(entry, name, length) == 0)
      return 1;
    if (!*end) return 0;
    entry = end + 1;
  }
}

int vornHasExtension(const char* name) {
  return vornExtensionListed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

void* vornGetProc(const char* name) { return platformGetProc(name); }

void vornCheckExtensions() {
  if (!vornHasExtension("GL_ARB_multitexture"))
    vornFatal("Your display adapter does not support the required extension GL_ARB_multitexture!");
  if (!vornHasExtension("GL_ARB_texture_env_combine"))
    vornFatal(
        "Your display adapter does not support the required extension  "
        "GL_ARB_texture_env_combine!");
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  if (units < 4)
    vornFatalf("Your display adapter has only %i multitexturing units, and %i is needed", units, 4);
  if (!vornHasExtension("GL_ARB_texture_env_dot3"))
    vornWarn(
        "Your display adapter does not support GL_ARB_texture_env_dot3, turning off all "
        "DOT3-effects");
  if (!vornFetchMultitexture()) vornFatal("wglGetProcAddress error on multitexture!");

  if (fsaaEnabled == 1) {
    if (!vornHasExtension("GL_ARB_multisample")) {
      fsaaEnabled = 0;
      vornWarn("Your display adapter does not support GL_ARB_multisample, FSAA is disabled");
    }
    // The entry point that makes the multisampled display: wglChoosePixelFormatARB on Windows;
    // SDL chooses the configuration itself, so there the extension's own entry point stands in.
    void* multisampleEntry = vornGetProc(platformMultisampleEntry);
    if (fsaaEnabled == 1 && !multisampleEntry) {
      fsaaEnabled = 0;
      vornWarn("Error fetching address for wglChoosePixelFormatARB");
    }
    if (fsaaEnabled == 1 && !vornOpenFsaaDisplay(fullscreen, 16, "VORN (FSAA)", 0, 0))
      vornFatal("Multisample init failed!");
  }
  // How frames are composed is decided on the display that stays: the one just made, if any.
  vornCompositorInit();
  if (const char* note = vornCompositorPathNote()) std::fprintf(stderr, "vorn: %s\n", note);
}

unsigned vornWrapModeForVersion(const char* version) {
  int major = 0, minor = 0;
  if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && major * 10 + minor >= 12)
    return GL_CLAMP_TO_EDGE;
  return GL_CLAMP;
}

void vornCheckVisual() {
  GLint red = 0, green = 0, blue = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  if (red + green + blue < 24) vornFatal("Failed to initialize 24bpp mode");
  clampWrapMode = vornWrapModeForVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}
