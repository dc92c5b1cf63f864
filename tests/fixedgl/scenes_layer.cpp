// The same scenes through the fixed-function layer on GLES 2.
#include "fixedgl/fixedgl.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "scenes.h"

// The multitexture names VORN reaches through pointers (platform/gl.h); the scenes call them
// directly.
#define glActiveTexture fixedglActiveTexture
#define glClientActiveTexture fixedglClientActiveTexture
#define glMultiTexCoord2f fixedglMultiTexCoord2f
// GLSL ES 1.00 with the position in attribute 0, which the layer streams.
#define SCENE_VERTEX_PROLOGUE \
  "#version 100\nattribute vec2 a_position;\n#define POSITION a_position\n"
#define SCENE_FRAGMENT_PROLOGUE "#version 100\nprecision highp float;\n"
// Two values the scenes use beyond VORN's own list (the stencil read-back of the marking).
#define GL_EQUAL 0x0202
#define GL_STENCIL_BUFFER_BIT 0x00000400

namespace layerscenes {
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
}  // namespace layerscenes
