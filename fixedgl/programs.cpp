// Programs of the caller's own: the few OpenGL 2.0 calls that build one, make it current and
// set its uniforms, passed to GLES 2, where they are core. While such a program is current,
// glBegin / glEnd draws with it instead of a generated one; it reads the position as its
// attribute 0 and everything else from its uniforms and the textures bound to the units.
#include "fixedgl/shaders.h"

using namespace fixedgl;

namespace {
// GLES sets uniforms on its current program, which the layer's own draws change: put the
// caller's back first.
void useCallersProgram(const char* call) {
  requireOutsideList(call);
  if (!state.userProgram) unsupportedCall(call, "without a program of the caller's own in use");
  if (currentGlesProgram != state.userProgram) {
    glUseProgram(state.userProgram);
    currentGlesProgram = state.userProgram;
  }
}
}  // namespace

GLuint fixedglCreateShader(GLenum type) {
  requireOutsideList("glCreateShader");
  if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER)
    unsupported("glCreateShader", "type", type);
  return glCreateShader(type);
}

void fixedglShaderSource(GLuint shader, GLsizei count, const char* const* strings,
                         const GLint* lengths) {
  requireOutsideList("glShaderSource");
  glShaderSource(shader, count, strings, lengths);
}

void fixedglCompileShader(GLuint shader) {
  requireOutsideList("glCompileShader");
  glCompileShader(shader);
}

void fixedglGetShaderiv(GLuint shader, GLenum name, GLint* value) {
  if (name != GL_COMPILE_STATUS) unsupported("glGetShaderiv", "name", name);
  glGetShaderiv(shader, name, value);
}

void fixedglGetShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, char* log) {
  glGetShaderInfoLog(shader, size, length, log);
}

void fixedglDeleteShader(GLuint shader) {
  requireOutsideList("glDeleteShader");
  glDeleteShader(shader);
}

GLuint fixedglCreateProgram() {
  requireOutsideList("glCreateProgram");
  return glCreateProgram();
}

void fixedglAttachShader(GLuint program, GLuint shader) {
  requireOutsideList("glAttachShader");
  glAttachShader(program, shader);
}

void fixedglBindAttribLocation(GLuint program, GLuint index, const char* name) {
  requireOutsideList("glBindAttribLocation");
  // The layer streams the position to attribute 0 and nothing else.
  if (index != attributePosition)
    unsupportedNumber("glBindAttribLocation", "index", static_cast<long>(index));
  glBindAttribLocation(program, index, name);
}

void fixedglLinkProgram(GLuint program) {
  requireOutsideList("glLinkProgram");
  glLinkProgram(program);
}

void fixedglGetProgramiv(GLuint program, GLenum name, GLint* value) {
  if (name != GL_LINK_STATUS) unsupported("glGetProgramiv", "name", name);
  glGetProgramiv(program, name, value);
}

void fixedglGetProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, char* log) {
  glGetProgramInfoLog(program, size, length, log);
}

void fixedglDeleteProgram(GLuint program) {
  requireOutsideList("glDeleteProgram");
  if (program == state.userProgram) state.userProgram = 0;
  if (program == currentGlesProgram) currentGlesProgram = 0;
  glDeleteProgram(program);
}

void fixedglUseProgram(GLuint program) {
  requireOutsideList("glUseProgram");
  requireOutsideBegin("glUseProgram");
  state.userProgram = program;
  // 0 hands the drawing back to the generated programs, which each draw makes current.
  if (program) {
    glUseProgram(program);
    currentGlesProgram = program;
  }
}

GLint fixedglGetUniformLocation(GLuint program, const char* name) {
  return glGetUniformLocation(program, name);
}

void fixedglUniform1i(GLint location, GLint value) {
  useCallersProgram("glUniform1i");
  glUniform1i(location, value);
}

void fixedglUniform4fv(GLint location, GLsizei count, const GLfloat* values) {
  useCallersProgram("glUniform4fv");
  glUniform4fv(location, count, values);
}
