#include "platform/gl.h"

#include <string>

#include "platform/platform.h"

namespace vornext {
MultiTexCoord2fProc glMultiTexCoord2fARB = nullptr;
ActiveTextureProc glActiveTextureARB = nullptr;
ActiveTextureProc glClientActiveTextureARB = nullptr;
}  // namespace vornext

bool vornFetchMultitexture() {
#if defined(VORN_GLES)
  // The layer has the three entry points itself.
  vornext::glMultiTexCoord2fARB = fixedglMultiTexCoord2f;
  vornext::glActiveTextureARB = fixedglActiveTexture;
  vornext::glClientActiveTextureARB = fixedglClientActiveTexture;
  return true;
#else
  vornext::glMultiTexCoord2fARB =
      reinterpret_cast<vornext::MultiTexCoord2fProc>(platformGetProc("glMultiTexCoord2fARB"));
  vornext::glActiveTextureARB =
      reinterpret_cast<vornext::ActiveTextureProc>(platformGetProc("glActiveTextureARB"));
  vornext::glClientActiveTextureARB =
      reinterpret_cast<vornext::ActiveTextureProc>(platformGetProc("glClientActiveTextureARB"));
  return vornext::glMultiTexCoord2fARB && vornext::glActiveTextureARB &&
         vornext::glClientActiveTextureARB;
#endif
}

int platformDrainGlErrors() {
  // A context keeps at most one flag per kind of error (nine kinds in all, counting the imaging
  // subset's, the frame buffers' and a lost context's): 16 reads are plenty. The bound keeps a
  // context that reports an error on every read (a lost one) from holding up the start.
  int drained = 0;
  while (drained < 16 && glGetError() != GL_NO_ERROR) ++drained;
  return drained;
}

#if !defined(VORN_GLES)
namespace vornext {
CreateShaderProc glCreateShader = nullptr;
ShaderSourceProc glShaderSource = nullptr;
ObjectProc glCompileShader = nullptr, glDeleteShader = nullptr, glLinkProgram = nullptr,
           glDeleteProgram = nullptr, glUseProgram = nullptr;
GetObjectivProc glGetShaderiv = nullptr, glGetProgramiv = nullptr;
GetInfoLogProc glGetShaderInfoLog = nullptr, glGetProgramInfoLog = nullptr;
CreateProgramProc glCreateProgram = nullptr;
AttachShaderProc glAttachShader = nullptr;
GetUniformLocationProc glGetUniformLocation = nullptr;
Uniform1iProc glUniform1i = nullptr;
Uniform4fvProc glUniform4fv = nullptr;
GenFramebuffersProc glGenFramebuffers = nullptr;
BindFramebufferProc glBindFramebuffer = nullptr;
FramebufferTexture2DProc glFramebufferTexture2D = nullptr;
CheckFramebufferStatusProc glCheckFramebufferStatus = nullptr;
DeleteFramebuffersProc glDeleteFramebuffers = nullptr;
}  // namespace vornext

namespace {
// Proc is deduced from the slot, so the cast always matches the pointer's declared type. The slot
// is written even when the lookup fails, which replaces an earlier address with null.
template <typename Proc>
bool fetch(Proc* slot, const char* name) {
  *slot = reinterpret_cast<Proc>(platformGetProc(name));
  return *slot != nullptr;
}
}  // namespace
#endif

bool vornFetchShaderEntryPoints() {
#if defined(VORN_GLES)
  return true;  // fixedgl/ passes them to OpenGL ES 2, where they are core
#else
  using namespace vornext;
  // Every one is fetched (no short cut), so that a partial set leaves no stale pointer behind.
  bool all = true;
  // Unlike &&, &= evaluates its right side even when all is already false: if glCreateShader is
  // missing, the other fifteen are still looked up and the result stays false.
  all &= fetch(&glCreateShader, "glCreateShader");
  all &= fetch(&glShaderSource, "glShaderSource");
  all &= fetch(&glCompileShader, "glCompileShader");
  all &= fetch(&glDeleteShader, "glDeleteShader");
  all &= fetch(&glGetShaderiv, "glGetShaderiv");
  all &= fetch(&glGetShaderInfoLog, "glGetShaderInfoLog");
  all &= fetch(&glCreateProgram, "glCreateProgram");
  all &= fetch(&glAttachShader, "glAttachShader");
  all &= fetch(&glLinkProgram, "glLinkProgram");
  all &= fetch(&glGetProgramiv, "glGetProgramiv");
  all &= fetch(&glGetProgramInfoLog, "glGetProgramInfoLog");
  all &= fetch(&glDeleteProgram, "glDeleteProgram");
  all &= fetch(&glUseProgram, "glUseProgram");
  all &= fetch(&glGetUniformLocation, "glGetUniformLocation");
  all &= fetch(&glUniform1i, "glUniform1i");
  all &= fetch(&glUniform4fv, "glUniform4fv");
  return all;
#endif
}

bool vornFetchFramebufferEntryPoints(const char* suffix) {
#if defined(VORN_GLES)
  (void)suffix;
  return true;  // fixedgl/ passes them to OpenGL ES 2, where they are core
#else
  using namespace vornext;
  auto named = [suffix](const char* name) { return std::string(name) + suffix; };
  bool all = true;
  all &= fetch(&glGenFramebuffers, named("glGenFramebuffers").c_str());
  all &= fetch(&glBindFramebuffer, named("glBindFramebuffer").c_str());
  all &= fetch(&glFramebufferTexture2D, named("glFramebufferTexture2D").c_str());
  all &= fetch(&glCheckFramebufferStatus, named("glCheckFramebufferStatus").c_str());
  all &= fetch(&glDeleteFramebuffers, named("glDeleteFramebuffers").c_str());
  return all;
#endif
}
