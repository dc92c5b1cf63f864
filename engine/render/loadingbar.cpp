// The loading bar: see engine/render/loadingbar.h.
#include "engine/render/loadingbar.h"

#include "engine/render/renderstate.h"
#include "platform/gl.h"
#include "shell/display.h"
#include "shell/shell.h"

int loadingStepsInAll = loadingBarSteps;

void vornLoadingStep() {
  if (playbackStarted) return;
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  vornViewport();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(-1.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBlendFunc(GL_ONE, GL_ONE);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // The divisor is fixed: the bar grows by 1/29 of the width per step, whatever the count.
  float x = static_cast<float>(loadingSteps) / static_cast<float>(loadingBarSteps) * 2.0f - 1.0f;
  glBegin(GL_QUADS);
  glVertex2f(-1.0f, 0.05f);
  glVertex2f(x, 0.05f);
  glVertex2f(x, -0.05f);
  glVertex2f(-1.0f, -0.05f);
  glEnd();
  vornSwap();
  ++loadingSteps;
}
