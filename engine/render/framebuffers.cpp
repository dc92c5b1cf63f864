// Drawing into the pass targets directly: see engine/render/framebuffers.h.
#include "engine/render/framebuffers.h"

#include <cstdio>

#include "platform/gl.h"

namespace {

bool useFramebuffers = false;  // pass targets are drawn into directly
bool directSuspended = false;

// The frame buffer the window's picture is drawn into: the one bound when a target's was bound
// in its place (0 for a window's own; an off-screen run may draw into a frame buffer object of
// the platform's), bound again when drawing returns to the window.
GLint windowFramebuffer = 0;
bool targetFramebufferBound = false;

struct TargetFramebuffer {
  const Texture* target;
  unsigned texture;  // the target's texture when the frame buffer was made for it
  GLuint framebuffer;
};
// The production has a dozen pass targets; the tests make new chains as they go, and a full
// table takes the place of the entry made longest ago.
constexpr int maxFramebuffers = 48;
TargetFramebuffer framebuffers[maxFramebuffers];
int framebufferCount = 0, nextReplaced = 0;

void forgetFramebuffers() { framebufferCount = nextReplaced = 0; }

void bindFramebuffer(GLuint framebuffer) { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); }

// Binds the frame buffer that draws into target, made on first use. False when the driver will
// not draw into the texture: it then says so once and copies from the back buffer
// from there on (nothing was drawn into a target's texture that its copy would then miss: this
// is asked before a target's drawing begins).
bool bindFramebufferFor(const Texture* target) {
  for (int i = 0; i < framebufferCount; ++i)
    if (framebuffers[i].target == target && framebuffers[i].texture == target->id) {
      bindFramebuffer(framebuffers[i].framebuffer);
      return true;
    }
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  bindFramebuffer(name);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->id, 0);
  if (!name || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    bindFramebuffer(static_cast<GLuint>(windowFramebuffer));
    if (name) glDeleteFramebuffers(1, &name);
    std::fprintf(stderr, "VORN: this graphics driver cannot draw into a %dx%d render target's "
                 "texture; the glow's levels are copied from the back buffer from now on\n",
                 target->width, target->height);
    useFramebuffers = false;
    return false;
  }
  TargetFramebuffer* entry = &framebuffers[framebufferCount];
  if (framebufferCount < maxFramebuffers) {
    framebufferCount++;
  } else {
    entry = &framebuffers[nextReplaced];
    nextReplaced = (nextReplaced + 1) % maxFramebuffers;
    glDeleteFramebuffers(1, &entry->framebuffer);
  }
  *entry = TargetFramebuffer{target, target->id, name};
  return true;
}

// Binds the window's frame buffer again if a target's is bound.
void bindWindowFramebuffer() {
  if (!targetFramebufferBound) return;
  bindFramebuffer(static_cast<GLuint>(windowFramebuffer));
  targetFramebufferBound = false;
}

}  // namespace

void vornTargetFramebuffersInit(bool use) {
  forgetFramebuffers();
  directSuspended = false;
  targetFramebufferBound = false;
  useFramebuffers = use;
}

void vornStopDirectTargets() {
  bindWindowFramebuffer();
  useFramebuffers = false;
}

bool vornDrawsIntoTarget(const Texture* target) {
  return useFramebuffers && !directSuspended && target && target->passTarget;
}

void vornBindTargetFramebuffer(const Texture* target) {
  if (!vornDrawsIntoTarget(target)) {
    bindWindowFramebuffer();
    return;
  }
  if (!targetFramebufferBound) glGetIntegerv(GL_FRAMEBUFFER_BINDING, &windowFramebuffer);
  targetFramebufferBound = bindFramebufferFor(target);
}

void vornSuspendDirectTargets(bool suspended) { directSuspended = suspended; }
