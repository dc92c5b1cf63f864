// fixedgl: the fixed-function OpenGL 1.x surface VORN draws with, implemented on OpenGL ES 2.0
// (and so on WebGL 1).
//
// The surface is exactly what the engine, the production and the shell call: matrix stacks and
// the GLU matrix helpers, immediate mode and client arrays (triangles, quads, polygons), display
// lists, attribute stacks, four texture units with the texture environment (plain modes and
// GL_COMBINE), texture coordinate generation, linear fog, the alpha test, flat shading, blending,
// depth, culling and stencil, textures with GLU-style mipmaps, copies and read-back, frame
// buffer objects that draw into textures. Anything outside it -- a function, a capability or a
// value VORN never uses -- ends the program with a fatal error naming the call and the value, in
// every build type: a picture silently missing a feature is worse than a clear stop.
//
// Including this header in place of <GL/gl.h> and <GL/glu.h> maps every GL and GLU name VORN
// calls onto the layer (glBegin is fixedglBegin, and so on), so the layer's own implementation
// can call the real GLES 2 functions of the same names. The three multitexture entry points
// platform/gl.h keeps as pointers are fixedglActiveTexture, fixedglClientActiveTexture and
// fixedglMultiTexCoord2f.
//
// Beyond OpenGL 1.x, the layer passes on the few OpenGL 2.0 calls that build and use a program
// of the caller's own (the compositor's), drawn through the same immediate mode.
//
// Use: make a GLES 2 context current, call fixedglInit() once, then draw. A context that goes
// away takes the layer's GL objects with it: call fixedglShutdown() before destroying it and
// fixedglInit() again on the next one.
#pragma once

#include <cstddef>
#include <cstdint>

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef unsigned char GLubyte;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;

#include "fixedgl/enums.h"

// Sets up the layer on the current GLES 2 context: checks what the context offers (four texture
// units, RGBA textures) and creates the layer's buffers. Returns false with a reason in
// fixedglError() when the context cannot carry the surface.
bool fixedglInit();
// Releases the layer's GL objects (shaders, buffers, display lists) while the context is current.
void fixedglShutdown();
const char* fixedglError();

// What the layer has done, for tests and the benchmark.
struct FixedglCounters {
  uint64_t shaderPrograms;  // programs generated and compiled (one per distinct state key)
  uint64_t draws;           // draw calls issued to GLES
  uint64_t vertices;        // vertices sent to GLES
};
FixedglCounters fixedglCounters();

// ---- the surface ------------------------------------------------------------------------------
void fixedglEnable(GLenum cap);
void fixedglDisable(GLenum cap);
void fixedglEnableClientState(GLenum array);
void fixedglHint(GLenum target, GLenum mode);
void fixedglFinish();
void fixedglFlush();
GLenum fixedglGetError();
const GLubyte* fixedglGetString(GLenum name);
void fixedglGetIntegerv(GLenum name, GLint* values);
void fixedglGetFloatv(GLenum name, GLfloat* values);

void fixedglMatrixMode(GLenum mode);
void fixedglLoadIdentity();
void fixedglPushMatrix();
void fixedglPopMatrix();
void fixedglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void fixedglScalef(GLfloat x, GLfloat y, GLfloat z);
void fixedglTranslatef(GLfloat x, GLfloat y, GLfloat z);
void fixedglOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                  GLdouble zFar);
void fixedgluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top);
void fixedgluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void fixedgluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX,
                    GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ);
void fixedglViewport(GLint x, GLint y, GLsizei width, GLsizei height);

void fixedglBegin(GLenum mode);
void fixedglEnd();
void fixedglVertex2f(GLfloat x, GLfloat y);
void fixedglVertex3f(GLfloat x, GLfloat y, GLfloat z);
void fixedglColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void fixedglColor4fv(const GLfloat* rgba);
void fixedglNormal3f(GLfloat x, GLfloat y, GLfloat z);
void fixedglTexCoord2f(GLfloat s, GLfloat t);
void fixedglMultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t);
void fixedglActiveTexture(GLenum unit);
void fixedglClientActiveTexture(GLenum unit);

void fixedglVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void fixedglNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer);
void fixedglColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void fixedglTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void fixedglDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);

GLuint fixedglGenLists(GLsizei range);
void fixedglNewList(GLuint list, GLenum mode);
void fixedglEndList();
void fixedglCallList(GLuint list);

void fixedglPushAttrib(GLbitfield mask);
void fixedglPopAttrib();
void fixedglPushClientAttrib(GLbitfield mask);
void fixedglPopClientAttrib();

void fixedglShadeModel(GLenum mode);
void fixedglMaterialf(GLenum face, GLenum name, GLfloat value);
void fixedglMaterialfv(GLenum face, GLenum name, const GLfloat* values);
void fixedglFogf(GLenum name, GLfloat value);
void fixedglFogi(GLenum name, GLint value);
void fixedglFogfv(GLenum name, const GLfloat* values);
void fixedglAlphaFunc(GLenum func, GLclampf ref);
void fixedglBlendFunc(GLenum source, GLenum destination);
void fixedglDepthFunc(GLenum func);
void fixedglDepthMask(GLboolean flag);
void fixedglColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
void fixedglCullFace(GLenum mode);
void fixedglFrontFace(GLenum mode);
void fixedglStencilFunc(GLenum func, GLint ref, GLuint mask);
void fixedglStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass);
void fixedglClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void fixedglClearDepth(GLclampd depth);
void fixedglClear(GLbitfield mask);

void fixedglGenTextures(GLsizei count, GLuint* names);
void fixedglDeleteTextures(GLsizei count, const GLuint* names);
void fixedglBindTexture(GLenum target, GLuint name);
void fixedglTexParameteri(GLenum target, GLenum name, GLint value);
void fixedglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                       GLsizei height, GLint border, GLenum format, GLenum type,
                       const GLvoid* pixels);
GLint fixedgluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                             GLenum format, GLenum type, const void* pixels);
void fixedglCopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x,
                              GLint y, GLsizei width, GLsizei height);
void fixedglTexEnvi(GLenum target, GLenum name, GLint value);
void fixedglTexGeni(GLenum coord, GLenum name, GLint value);
void fixedglTexGenfv(GLenum coord, GLenum name, const GLfloat* values);
void fixedglPixelStorei(GLenum name, GLint value);
void fixedglScissor(GLint x, GLint y, GLsizei width, GLsizei height);

// Frame buffer objects with a texture as their colour buffer (GLES 2 core), passed on as they
// are: drawing into a render target's texture directly instead of copying the back buffer.
// Binding frame buffer 0 (or the one the platform bound) draws into the window again.
void fixedglGenFramebuffers(GLsizei count, GLuint* names);
void fixedglDeleteFramebuffers(GLsizei count, const GLuint* names);
void fixedglBindFramebuffer(GLenum target, GLuint name);
void fixedglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget,
                                 GLuint texture, GLint level);
GLenum fixedglCheckFramebufferStatus(GLenum target);

// Programs of the caller's own (fixedgl/programs.cpp): glBegin / glEnd draws with the one in use,
// which reads the position as attribute 0.
GLuint fixedglCreateShader(GLenum type);
void fixedglShaderSource(GLuint shader, GLsizei count, const char* const* strings,
                         const GLint* lengths);
void fixedglCompileShader(GLuint shader);
void fixedglGetShaderiv(GLuint shader, GLenum name, GLint* value);
void fixedglGetShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, char* log);
void fixedglDeleteShader(GLuint shader);
GLuint fixedglCreateProgram();
void fixedglAttachShader(GLuint program, GLuint shader);
void fixedglBindAttribLocation(GLuint program, GLuint index, const char* name);
void fixedglLinkProgram(GLuint program);
void fixedglGetProgramiv(GLuint program, GLenum name, GLint* value);
void fixedglGetProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, char* log);
void fixedglDeleteProgram(GLuint program);
void fixedglUseProgram(GLuint program);
GLint fixedglGetUniformLocation(GLuint program, const char* name);
void fixedglUniform1i(GLint location, GLint value);
void fixedglUniform4fv(GLint location, GLsizei count, const GLfloat* values);
void fixedglReadBuffer(GLenum mode);
void fixedglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                       GLenum type, GLvoid* pixels);

// ---- the names VORN calls, mapped onto the layer ----------------------------------------------
#ifndef FIXEDGL_IMPLEMENTATION
#define glEnable fixedglEnable
#define glDisable fixedglDisable
#define glEnableClientState fixedglEnableClientState
#define glHint fixedglHint
#define glFinish fixedglFinish
#define glFlush fixedglFlush
#define glGetError fixedglGetError
#define glGetString fixedglGetString
#define glGetIntegerv fixedglGetIntegerv
#define glGetFloatv fixedglGetFloatv
#define glMatrixMode fixedglMatrixMode
#define glLoadIdentity fixedglLoadIdentity
#define glPushMatrix fixedglPushMatrix
#define glPopMatrix fixedglPopMatrix
#define glRotatef fixedglRotatef
#define glScalef fixedglScalef
#define glTranslatef fixedglTranslatef
#define glOrtho fixedglOrtho
#define gluOrtho2D fixedgluOrtho2D
#define gluPerspective fixedgluPerspective
#define gluLookAt fixedgluLookAt
#define glViewport fixedglViewport
#define glBegin fixedglBegin
#define glEnd fixedglEnd
#define glVertex2f fixedglVertex2f
#define glVertex3f fixedglVertex3f
#define glColor4f fixedglColor4f
#define glColor4fv fixedglColor4fv
#define glNormal3f fixedglNormal3f
#define glTexCoord2f fixedglTexCoord2f
#define glVertexPointer fixedglVertexPointer
#define glNormalPointer fixedglNormalPointer
#define glColorPointer fixedglColorPointer
#define glTexCoordPointer fixedglTexCoordPointer
#define glDrawElements fixedglDrawElements
#define glGenLists fixedglGenLists
#define glNewList fixedglNewList
#define glEndList fixedglEndList
#define glCallList fixedglCallList
#define glPushAttrib fixedglPushAttrib
#define glPopAttrib fixedglPopAttrib
#define glPushClientAttrib fixedglPushClientAttrib
#define glPopClientAttrib fixedglPopClientAttrib
#define glShadeModel fixedglShadeModel
#define glMaterialf fixedglMaterialf
#define glMaterialfv fixedglMaterialfv
#define glFogf fixedglFogf
#define glFogi fixedglFogi
#define glFogfv fixedglFogfv
#define glAlphaFunc fixedglAlphaFunc
#define glBlendFunc fixedglBlendFunc
#define glDepthFunc fixedglDepthFunc
#define glDepthMask fixedglDepthMask
#define glColorMask fixedglColorMask
#define glCullFace fixedglCullFace
#define glFrontFace fixedglFrontFace
#define glStencilFunc fixedglStencilFunc
#define glStencilOp fixedglStencilOp
#define glClearColor fixedglClearColor
#define glClearDepth fixedglClearDepth
#define glClear fixedglClear
#define glGenTextures fixedglGenTextures
#define glDeleteTextures fixedglDeleteTextures
#define glBindTexture fixedglBindTexture
#define glTexParameteri fixedglTexParameteri
#define glTexImage2D fixedglTexImage2D
#define gluBuild2DMipmaps fixedgluBuild2DMipmaps
#define glCopyTexSubImage2D fixedglCopyTexSubImage2D
#define glTexEnvi fixedglTexEnvi
#define glTexGeni fixedglTexGeni
#define glTexGenfv fixedglTexGenfv
#define glPixelStorei fixedglPixelStorei
#define glScissor fixedglScissor
#define glGenFramebuffers fixedglGenFramebuffers
#define glDeleteFramebuffers fixedglDeleteFramebuffers
#define glBindFramebuffer fixedglBindFramebuffer
#define glFramebufferTexture2D fixedglFramebufferTexture2D
#define glCheckFramebufferStatus fixedglCheckFramebufferStatus
#define glCreateShader fixedglCreateShader
#define glShaderSource fixedglShaderSource
#define glCompileShader fixedglCompileShader
#define glGetShaderiv fixedglGetShaderiv
#define glGetShaderInfoLog fixedglGetShaderInfoLog
#define glDeleteShader fixedglDeleteShader
#define glCreateProgram fixedglCreateProgram
#define glAttachShader fixedglAttachShader
#define glBindAttribLocation fixedglBindAttribLocation
#define glLinkProgram fixedglLinkProgram
#define glGetProgramiv fixedglGetProgramiv
#define glGetProgramInfoLog fixedglGetProgramInfoLog
#define glDeleteProgram fixedglDeleteProgram
#define glUseProgram fixedglUseProgram
#define glGetUniformLocation fixedglGetUniformLocation
#define glUniform1i fixedglUniform1i
#define glUniform4fv fixedglUniform4fv
#define glReadBuffer fixedglReadBuffer
#define glReadPixels fixedglReadPixels
#endif
