// OpenGL 1.x with GLU, and the multitexture entry points fetched at start-up.
//
// The engine keeps its own function pointers named after the ARB entry points; GL's own
// prototypes of those names are kept out so that the names mean our pointers everywhere.
//
// A build configured with VORN_GLES draws through fixedgl/ instead: the same names, mapped onto
// the fixed-function layer on OpenGL ES 2.
#pragma once

#if defined(VORN_GLES)
#include "fixedgl/fixedgl.h"
#else

#if defined(_WIN32)
// Windows' gl.h wants these two from windows.h; defining them keeps windows.h (and its macros)
// out of every file that draws.
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#endif
#define GL_ARB_multitexture 1  // suppress gl.h's ARB_multitexture prototypes; ours follow
#include <GL/gl.h>
#include <GL/glu.h>
#if defined(_WIN32)
#include <GL/glext.h>  // Windows' gl.h stops at OpenGL 1.1: the enumerants past it
#endif
#endif  // VORN_GLES

#ifndef GL_TEXTURE0_ARB
#define GL_TEXTURE0_ARB 0x84C0
#define GL_TEXTURE1_ARB 0x84C1
#define GL_TEXTURE2_ARB 0x84C2
#define GL_TEXTURE3_ARB 0x84C3
#define GL_ACTIVE_TEXTURE_ARB 0x84E0
#define GL_CLIENT_ACTIVE_TEXTURE_ARB 0x84E1
#define GL_MAX_TEXTURE_UNITS_ARB 0x84E2
#endif

namespace vornext {
typedef void (*MultiTexCoord2fProc)(GLenum target, GLfloat s, GLfloat t);
typedef void (*ActiveTextureProc)(GLenum texture);
extern MultiTexCoord2fProc glMultiTexCoord2fARB;
extern ActiveTextureProc glActiveTextureARB;
extern ActiveTextureProc glClientActiveTextureARB;
}  // namespace vornext
using vornext::glActiveTextureARB;
using vornext::glClientActiveTextureARB;
using vornext::glMultiTexCoord2fARB;

// Fetches the three entry points through the platform layer; returns false if any is missing.
bool vornFetchMultitexture();
