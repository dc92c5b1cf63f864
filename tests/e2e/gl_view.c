// A preloaded library between the program and its GL driver, for the old-driver tests:
//  - it says which OpenGL the program was given: the first time the program asks for the
//    extensions, one line "gl-view version=<GL_VERSION>" on stderr;
//  - with VORN_GL_VIEW_NO_FBO=1 it hides frame buffer objects: glGetString(GL_EXTENSIONS) and
//    glGetStringi(GL_EXTENSIONS, i) (with glGetIntegerv(GL_NUM_EXTENSIONS)) answer as the
//    driver does, less GL_ARB_framebuffer_object and GL_EXT_framebuffer_object. Mesa's own
//    MESA_EXTENSION_OVERRIDE cannot remove these two alone: it drops GL_ARB_multitexture with
//    them. On an OpenGL 2.x context (MESA_GL_VERSION_OVERRIDE=2.1) the program then sees a
//    driver with shaders but no frame buffer objects.
//   LD_PRELOAD=libvorn_gl_view.so [VORN_GL_VIEW_NO_FBO=1] vorn ...
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef GL_NUM_EXTENSIONS
#define GL_NUM_EXTENSIONS 0x821D
#endif

static int hidden(const char* name, size_t length) {
  static int hiding = -1;
  if (hiding < 0) {
    const char* asked = getenv("VORN_GL_VIEW_NO_FBO");
    hiding = asked && strcmp(asked, "1") == 0;
  }
  if (!hiding) return 0;
  static const char* const names[] = {"GL_ARB_framebuffer_object", "GL_EXT_framebuffer_object"};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    if (strlen(names[i]) == length && memcmp(names[i], name, length) == 0) return 1;
  return 0;
}

typedef const GLubyte* (*GetStringProc)(GLenum);
typedef const GLubyte* (*GetStringiProc)(GLenum, GLuint);
typedef void (*GetIntegervProc)(GLenum, GLint*);

// The driver's own entry points, found once.
static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }
static GetStringProc realGetString(void) {
  static GetStringProc p;
  if (!p) p = (GetStringProc)next("glGetString");
  return p;
}
static GetStringiProc realGetStringi(void) {
  static GetStringiProc p;
  if (!p) p = (GetStringiProc)next("glGetStringi");
  return p;
}
static GetIntegervProc realGetIntegerv(void) {
  static GetIntegervProc p;
  if (!p) p = (GetIntegervProc)next("glGetIntegerv");
  return p;
}

const GLubyte* glGetString(GLenum name) {
  static char kept[65536];
  const GLubyte* all = realGetString()(name);
  if (name != GL_EXTENSIONS || !all) return all;
  static int told = 0;
  if (!told) {
    told = 1;
    const GLubyte* version = realGetString()(GL_VERSION);
    fprintf(stderr, "gl-view version=%s\n", version ? (const char*)version : "(none)");
  }
  // Entries are separated by blanks; the kept ones are copied with one blank after each.
  size_t used = 0;
  for (const char* entry = (const char*)all; *entry;) {
    const char* end = strchr(entry, ' ');
    size_t length = end ? (size_t)(end - entry) : strlen(entry);
    if (length > 0 && !hidden(entry, length) && used + length + 2 < sizeof kept) {
      memcpy(kept + used, entry, length);
      used += length;
      kept[used++] = ' ';
    }
    entry += length;
    while (*entry == ' ') ++entry;
  }
  kept[used] = '\0';
  return (const GLubyte*)kept;
}

// The driver's index of the i-th extension that is not hidden, or -1.
static GLint driverIndex(GLuint wanted) {
  GLint count = 0;
  realGetIntegerv()(GL_NUM_EXTENSIONS, &count);
  GetStringiProc getStringi = realGetStringi();
  GLuint seen = 0;
  for (GLint i = 0; i < count; ++i) {
    const char* name = (const char*)getStringi(GL_EXTENSIONS, (GLuint)i);
    if (name && hidden(name, strlen(name))) continue;
    if (seen++ == wanted) return i;
  }
  return -1;
}

const GLubyte* glGetStringi(GLenum name, GLuint index) {
  GetStringiProc getStringi = realGetStringi();
  if (!getStringi) return NULL;
  if (name != GL_EXTENSIONS) return getStringi(name, index);
  GLint i = driverIndex(index);
  // Past the end: the driver's own answer to an index out of range (null and GL_INVALID_VALUE).
  return getStringi(name, i < 0 ? 0xFFFFFFFFu : (GLuint)i);
}

void glGetIntegerv(GLenum name, GLint* value) {
  realGetIntegerv()(name, value);
  GetStringiProc getStringi = realGetStringi();
  if (name != GL_NUM_EXTENSIONS || !getStringi) return;
  GLint removed = 0;
  for (GLint i = 0; i < *value; ++i) {
    const char* entry = (const char*)getStringi(GL_EXTENSIONS, (GLuint)i);
    if (entry && hidden(entry, strlen(entry))) ++removed;
  }
  *value -= removed;
}
