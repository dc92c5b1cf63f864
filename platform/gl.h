// OpenGL 1.x with GLU, and the multitexture entry points fetched at start-up.
//
// The engine keeps its own function pointers named after the ARB entry points; GL's own
// prototypes of those names are kept out so that the names mean our pointers everywhere.
// Every pointer type carries APIENTRY: 32-bit Windows' GL entry points are __stdcall, and a
// call through a pointer of the default convention leaves the stack unbalanced there (64-bit
// Windows and Linux have one convention, where APIENTRY is empty or the same).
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
#ifndef APIENTRY
// OpenGL ES' headers (the GLES and web builds) name the convention GL_APIENTRY.
#ifdef GL_APIENTRY
#define APIENTRY GL_APIENTRY
#else
#define APIENTRY
#endif
#endif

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
typedef void (APIENTRY* MultiTexCoord2fProc)(GLenum target, GLfloat s, GLfloat t);
typedef void (APIENTRY* ActiveTextureProc)(GLenum texture);
extern MultiTexCoord2fProc glMultiTexCoord2fARB;
extern ActiveTextureProc glActiveTextureARB;
extern ActiveTextureProc glClientActiveTextureARB;
}  // namespace vornext
using vornext::glActiveTextureARB;
using vornext::glClientActiveTextureARB;
using vornext::glMultiTexCoord2fARB;

// Fetches the three entry points through the platform layer; returns false if any is missing.
bool vornFetchMultitexture();

// The OpenGL 2.0 entry points the compositor's own shaders need (engine/render/compositor.cpp).
// On desktop GL they are pointers fetched by vornFetchShaderEntryPoints, under GL's own names;
// the GLES build has them from fixedgl/.
#ifndef GL_FRAGMENT_SHADER
#define GL_FRAGMENT_SHADER 0x8B30
#define GL_VERTEX_SHADER 0x8B31
#define GL_COMPILE_STATUS 0x8B81
#define GL_LINK_STATUS 0x8B82
#endif
#ifndef GL_MAX_TEXTURE_IMAGE_UNITS
#define GL_MAX_TEXTURE_IMAGE_UNITS 0x8872
#endif
#if !defined(VORN_GLES)
namespace vornext {
typedef GLuint (APIENTRY* CreateShaderProc)(GLenum type);
typedef void (APIENTRY* ShaderSourceProc)(GLuint shader, GLsizei count,
                                          const char* const* strings, const GLint* lengths);
typedef void (APIENTRY* ObjectProc)(GLuint object);
typedef void (APIENTRY* GetObjectivProc)(GLuint object, GLenum name, GLint* value);
typedef void (APIENTRY* GetInfoLogProc)(GLuint object, GLsizei size, GLsizei* length, char* log);
typedef GLuint (APIENTRY* CreateProgramProc)();
typedef void (APIENTRY* AttachShaderProc)(GLuint program, GLuint shader);
typedef GLint (APIENTRY* GetUniformLocationProc)(GLuint program, const char* name);
typedef void (APIENTRY* Uniform1iProc)(GLint location, GLint value);
typedef void (APIENTRY* Uniform4fvProc)(GLint location, GLsizei count, const GLfloat* values);
extern CreateShaderProc glCreateShader;
extern ShaderSourceProc glShaderSource;
extern ObjectProc glCompileShader, glDeleteShader, glLinkProgram, glDeleteProgram, glUseProgram;
extern GetObjectivProc glGetShaderiv, glGetProgramiv;
extern GetInfoLogProc glGetShaderInfoLog, glGetProgramInfoLog;
extern CreateProgramProc glCreateProgram;
extern AttachShaderProc glAttachShader;
extern GetUniformLocationProc glGetUniformLocation;
extern Uniform1iProc glUniform1i;
extern Uniform4fvProc glUniform4fv;
}  // namespace vornext
using vornext::glAttachShader;
using vornext::glCompileShader;
using vornext::glCreateProgram;
using vornext::glCreateShader;
using vornext::glDeleteProgram;
using vornext::glDeleteShader;
using vornext::glGetProgramInfoLog;
using vornext::glGetProgramiv;
using vornext::glGetShaderInfoLog;
using vornext::glGetShaderiv;
using vornext::glGetUniformLocation;
using vornext::glLinkProgram;
using vornext::glShaderSource;
using vornext::glUniform1i;
using vornext::glUniform4fv;
using vornext::glUseProgram;
#endif
// Fetches them; false when the driver lacks any (an OpenGL 1.x driver), which then draws
// without shaders.
bool vornFetchShaderEntryPoints();

// Frame buffer objects (OpenGL 3.0, ARB_framebuffer_object or EXT_framebuffer_object): drawing
// into a texture directly. The GLES build has them from fixedgl/ (core in OpenGL ES 2).
#ifndef GL_FRAMEBUFFER
#define GL_FRAMEBUFFER 0x8D40
#define GL_FRAMEBUFFER_BINDING 0x8CA6
#define GL_COLOR_ATTACHMENT0 0x8CE0
#define GL_FRAMEBUFFER_COMPLETE 0x8CD5
#endif
#if !defined(VORN_GLES)
namespace vornext {
typedef void (APIENTRY* GenFramebuffersProc)(GLsizei count, GLuint* names);
typedef void (APIENTRY* BindFramebufferProc)(GLenum target, GLuint name);
typedef void (APIENTRY* FramebufferTexture2DProc)(GLenum target, GLenum attachment,
                                                  GLenum textureTarget, GLuint texture,
                                                  GLint level);
typedef GLenum (APIENTRY* CheckFramebufferStatusProc)(GLenum target);
typedef void (APIENTRY* DeleteFramebuffersProc)(GLsizei count, const GLuint* names);
extern GenFramebuffersProc glGenFramebuffers;
extern DeleteFramebuffersProc glDeleteFramebuffers;
extern BindFramebufferProc glBindFramebuffer;
extern FramebufferTexture2DProc glFramebufferTexture2D;
extern CheckFramebufferStatusProc glCheckFramebufferStatus;
}  // namespace vornext
using vornext::glBindFramebuffer;
using vornext::glCheckFramebufferStatus;
using vornext::glDeleteFramebuffers;
using vornext::glFramebufferTexture2D;
using vornext::glGenFramebuffers;
#endif
// Fetches them under their names plus suffix ("" for OpenGL 3.0 and ARB_framebuffer_object,
// "EXT" for EXT_framebuffer_object); the caller has checked that the context has them (a
// driver hands out a pointer for any name it is asked, GLX does). False when any is missing;
// always true in the GLES build.
bool vornFetchFramebufferEntryPoints(const char* suffix);
