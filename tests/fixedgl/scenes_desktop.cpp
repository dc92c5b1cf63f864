// The scenes through the system's desktop OpenGL and GLU: the reference.
#define GL_GLEXT_PROTOTYPES 1  // the OpenGL 2.0 calls of the caller's-program scene
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <vector>

// GLSL 1.10 with the position in gl_Vertex.
#define SCENE_VERTEX_PROLOGUE "#version 110\n#define POSITION gl_Vertex.xy\n"
#define SCENE_FRAGMENT_PROLOGUE "#version 110\n"

#include "scenes.h"

namespace desktopscenes {
namespace {
#include "scenes.inc"
}  // namespace
int sceneCount() { return static_cast<int>(sizeof scenes / sizeof scenes[0]); }
const char* sceneName(int index) { return scenes[index].name; }
void drawScene(int index) { scenes[index].draw(); }
void readScene(unsigned char* rgba) {
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, sceneSize, sceneSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
static_assert(sceneSize == fixedglSceneSize, "one size for both");
}  // namespace desktopscenes
