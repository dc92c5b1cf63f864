// The tunnel: a stretched sphere shell seen from inside, two corona tubes and a magflow tube
// streaming towards the viewer, the swinging cube arms and, in its windows, the particle cloud.
//
// Matrix operations are written in the order they are applied to the current matrix, so the
// last one acts first on the vertices.
#include <algorithm>
#include <cmath>

#include "platform/gl.h"
#include "production/production.h"
#include "production/scalars.h"
#include "shell/shell.h"

namespace {

const double pi = 3.14159265358979323846;

// Both tube textures repeat twice around and 24 times along, streaming by `stream` repeats.
void tubeTextureMatrix(float stream) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
  glTranslatef(0.0f, stream, 0.0f);
  glScalef(2.0f, 24.0f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
}

// The unit tube (radius 1, 8 long on y) turned onto z, moved back 2 of its own units and
// stretched: it runs from z = -3360 to 1120 around the viewing axis.
void placeTube(float spin, float radius) {
  glRotatef(spin, 0.0f, 0.0f, 1.0f);
  glScalef(radius, radius, 560.0f);
  glTranslatef(0.0f, 0.0f, -2.0f);
  glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
}

// The version with fewer flashes: an arm's cube that comes near the eye would fill the screen
// for a frame; it shrinks away about its centre instead. The cube's place and size in front of
// the eye come from the modelview (its translation and its largest axis, the unit cube's half
// edge being 1, times sqrt(3) for a corner).
void shrinkNearCamera() {
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  float extent = 0.0f;
  for (int c = 0; c < 3; ++c)
    extent = std::max(extent, std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] +
                                        m[4 * c + 2] * m[4 * c + 2]));
  const float fade = gentleCubeFade(-m[14], extent);
  if (fade < 1.0f) glScalef(fade, fade, fade);
}

}  // namespace

void drawTunnelScene(float a, float t, float c, float d) {
  Camera camera = vornCameraDefault(1.0f);
  tunnelCamera(&camera, a, t);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  vornLinearFog(black, 0.0f, 400.0f);
  vornCameraApply(&camera);

  const float shade = beatShade(a);
  const float grey = d * shade;
  // Negative when the kick exceeds 1: the colour is then limited to 0 and the tubes add nothing.
  const float tubeGlow = (1.0f - d) * shade * c;

  // Shell: the rotations act on the unit sphere before the stretch, so the shape stays and the
  // texture turns. Front faces are culled so that the inside shows.
  glPushMatrix();
  glScalef(65.0f, 65.0f, 565.0f);
  glColor4f(grey, grey, grey, 1.0f);
  glPushMatrix();
  glRotatef(180.0f * a, 0.0f, 0.0f, 1.0f);
  glRotatef(360.0f * a, 0.0f, 1.0f, 0.0f);
  vornBindTexture(dustDiskImage, 0);
  vornMeshDraw(sphereMesh, 0x80);
  glPopMatrix();
  glPushMatrix();
  glRotatef(180.0f * a, 0.0f, 0.0f, -1.0f);
  glRotatef(360.0f * a + 90.0f, 0.0f, -1.0f, 0.0f);
  glScalef(0.85f, 0.85f, 0.85f);
  vornBindTexture(dustDiskImage, 0x400);
  vornMeshDraw(sphereMesh, 0x1080);  // multiplied onto the first layer
  glPopMatrix();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glPopMatrix();

  productionMark(partTubes);
  // The shell (and the frame before, if still queued) goes to the driver now, so that a
  // rasterizer that runs on the processor shades it while the rest of the scene is queued.
  glFlush();
  // Corona tubes: additive, not depth tested, a blue one and a slightly wider red one. Their
  // glow is often too dark to add anything (and below 0 on strong beats): then they are not
  // drawn at all.
  if (vornAdditiveColourShows(0.0f, 0.0f, tubeGlow)) {
    glPushMatrix();
    glPushMatrix();
    placeTube(90.0f * t, 21.0f);
    vornBindTexture(coronaImage, 0x400);
    glColor4f(0.0f, 0.0f, tubeGlow, 1.0f);
    tubeTextureMatrix(12.0f * t);
    vornMeshDraw(tubeMesh, 0x580);
    glPopMatrix();
    glPushMatrix();
    placeTube(135.0f * t, 23.0f);
    vornBindTexture(coronaImage, 0x400);
    glColor4f(tubeGlow, 0.0f, 0.0f, 1.0f);
    tubeTextureMatrix(12.0f * t);
    vornMeshDraw(tubeMesh, 0x580);
    glPopMatrix();
    glPopMatrix();
  }

  // Magflow tube: additive but depth tested, streaming with the scene time.
  glPushMatrix();
  placeTube(90.0f * a, 43.0f);
  vornBindTexture(magflowImage, 0x400);
  glColor4f(grey, grey, grey, 1.0f);
  tubeTextureMatrix(8.0f * a);
  vornMeshDraw(tubeMesh, 0x480);
  glPopMatrix();

  // The colour is still the grey of the magflow tube (every mesh draw restores the colour it
  // found), so it tints the cubes.
  productionMark(partArms);
  drawCubeArms(a);
  productionMark(partParticles);
  if (particleWindow(t)) {
    // The particles take the processor a while (moving, sorting and building 8000 quads) before
    // they draw: the scene so far goes to the graphics driver first, so that a rasterizer that
    // runs on the processor (llvmpipe, SwiftShader) draws it meanwhile instead of waiting for
    // the copy below. The picture is the same.
    glFlush();
    drawParticleCloud(a, d, camera);
  }
}

void drawCubeArms(float a) {
  glPushMatrix();
  // Travels between z = -80 and z = 15 and back once every 4 units of a, tumbling.
  glTranslatef(0.0f, 0.0f, static_cast<float>(95.0 * (0.5 + 0.5 * std::sin(pi * a / 2.0)) - 80.0));
  glRotatef(405.0f * a, 0.5f, 1.0f, 0.25f);
  // Both sphere-mapped, unit 0 modulated by the grey, unit 1 added; one binding for all 90 cubes.
  vornBindTextureBlend(dustAlphaImage, 0x4, magflowImage, 0x4, 0x400);
  for (int i = 0; i < 2; ++i) {
    glPushMatrix();
    glRotatef(180.0f * i, 0.0f, 0.0f, 1.0f);
    for (int j = -10; j <= 4; ++j) {
      // g: 0 at the inner end (j = -10, nothing visible), 1 at j = 0, 0.6 at j = 4.
      const float g = static_cast<float>(10 - std::abs(j)) / 10.0f;
      glPushMatrix();
      // The ends wave with the beat, the second arm in opposite phase.
      glTranslatef(0.0f,
                   static_cast<float>(0.25 * (1 - 2 * i) * j * (1.0 - g) *
                                      std::sin(4.0 * pi * (a + 0.2 * j))),
                   0.0f);
      glRotatef(90.0f * a, 0.3f * i, 1.3f + 0.1f * j, 0.3f * j + 0.1f * i);
      glTranslatef(-10.0f * g * g, 0.0f, 0.0f);
      glTranslatef(0.0f, 0.0f, 2.0f * j);
      glScalef(2.75f * g * g, 0.75f * g * g * (1.0f - 0.95f * g), 1.5f * g + 5.0f * (1.0f - g));
      glScalef(1.5f, 1.0f, 2.0f);
      if (fewerFlashes) shrinkNearCamera();
      glPushMatrix();
      glRotatef(45.0f, 1.0f, 0.0f, 0.0f);
      glRotatef(45.0f, 0.0f, 1.0f, 0.0f);
      vornMeshDraw(cubeMesh, 0);
      glPopMatrix();
      glPushMatrix();
      glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
      glRotatef(45.0f, 1.0f, 0.0f, 0.0f);
      glScalef(0.99f, 0.99f, 0.99f);
      vornMeshDraw(cubeMesh, 0);
      glPopMatrix();
      glPushMatrix();
      glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
      glRotatef(45.0f, 0.0f, 1.0f, 0.0f);
      glScalef(0.98f, 0.98f, 0.98f);
      vornMeshDraw(cubeMesh, 0);
      glPopMatrix();
      glPopMatrix();
    }
    glPopMatrix();
  }
  glPopMatrix();
}
