// Fixed-function fog preset.
#include "platform/gl.h"
#include "engine/render/renderstate.h"

void vornLinearFog(const float colour[4], float start, float end) {
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_DENSITY, 1.0f);  // no effect in linear mode; set so the state is fully known
  glFogfv(GL_FOG_COLOR, colour);
  glFogf(GL_FOG_START, start);
  glFogf(GL_FOG_END, end);
  glHint(GL_FOG_HINT, GL_DONT_CARE);
}
