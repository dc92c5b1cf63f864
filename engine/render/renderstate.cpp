// Render state, projections and cameras.
//
// Index:
//   - the render bits of DrawFlags (culling, depth, blending, shading, stencil marking)
//   - the per-frame reset to the engine's defaults
//   - viewport (letterbox or the active render target's region) and the two projections
//   - cameras, the full-view quad, the 2D set-up
//   - saving and restoring the whole state around a drawing operation
#include "engine/render/renderstate.h"

#include <initializer_list>

#include "engine/render/framebuffers.h"
#include "platform/gl.h"
#include "shell/shell.h"

Texture* activeTarget = nullptr;

// Render bits of DrawFlags.
namespace {
constexpr DrawFlags flagNoCull = 0x40;
constexpr DrawFlags flagCullFront = 0x80;
constexpr DrawFlags flagNoDepth = 0x100;
constexpr DrawFlags flagNoDepthWrite = 0x200;
constexpr DrawFlags flagFlat = 0x8000;
constexpr DrawFlags flagStencilMark = 0x200000;

// The blend bits in priority order: the first one present decides, the rest are ignored.
struct BlendRule {
  DrawFlags bit;
  GLenum source, destination;
};
constexpr BlendRule blendRules[] = {
    {0x400, GL_ONE, GL_ONE},                            // additive
    {0x800, GL_ZERO, GL_ONE_MINUS_SRC_COLOR},           // darken by the source colour
    {0x1000, GL_ZERO, GL_SRC_COLOR},                    // multiply
    {0x2000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},     // alpha blend (+ alpha test)
    {0x40000000, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA}, // behind what is already drawn
    {0x20000000, GL_DST_ALPHA, GL_ZERO},                // source weighted by destination alpha
    {0x40000, GL_ONE, GL_ONE_MINUS_SRC_COLOR},          // screen-like
};
constexpr DrawFlags flagAlphaBlend = 0x2000;

// glPushAttrib groups saved by vornPushAll: current, point, polygon, polygon stipple, pixel mode,
// lighting, fog, depth, accumulation, stencil, viewport, enable, hint, list and texture. Line,
// transform, colour buffer, evaluator and scissor are left out, so the blend function, the alpha
// function and the colour mask are NOT restored by vornPopAll.
constexpr GLbitfield pushAllMask = 0x6AFFB;
}  // namespace

bool vornAdditiveColourShows(float red, float green, float blue) {
  // Texel x colour (x fog) is at most the colour, as GL limits it to 0..1; below half a step of
  // the frame buffer's 8 bits it rounds to 0 and the sum is the destination's own value. The
  // margin keeps a value rounded on its way through GL clear of the tie.
  for (float component : {red, green, blue}) {
    const float limited = component < 0.0f ? 0.0f : component > 1.0f ? 1.0f : component;
    if (!(limited * 255.0f < 0.49f)) return true;  // a NaN counts as showing
  }
  return false;
}

void vornSetDrawFlags(DrawFlags f) {
  if (f & flagNoCull) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace((f & flagCullFront) ? GL_FRONT : GL_BACK);
  }

  if (f & flagNoDepth) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthMask((f & flagNoDepthWrite) ? GL_FALSE : GL_TRUE);
  }
  glDepthFunc(GL_LESS);

  const BlendRule* blend = nullptr;
  for (const BlendRule& rule : blendRules) {
    if (f & rule.bit) {
      blend = &rule;
      break;
    }
  }
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(blend->source, blend->destination);
    // Blended layers are often drawn twice at the same depth; let the second pass through.
    glDepthFunc(GL_LEQUAL);
    if (blend->bit == flagAlphaBlend) {
      // Fully transparent texels must not write depth either.
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0.0f);
    }
  } else {
    glDisable(GL_BLEND);
  }

  glShadeModel((f & flagFlat) ? GL_FLAT : GL_SMOOTH);

  // Stencil and alpha tests are only ever switched on here; the next reset or pop turns them off.
  if (f & flagStencilMark) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  }
}

void vornResetState() {
  glFrontFace(GL_CCW);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);

  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  glDisable(GL_TEXTURE_GEN_Q);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);

  glShadeModel(GL_SMOOTH);
  glEnable(GL_NORMALIZE);
  glDisable(GL_AUTO_NORMAL);

  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_ALWAYS, 0.0f);

  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DITHER);
  glDisable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_COLOR_LOGIC_OP);

  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  for (int plane = 0; plane < 6; ++plane) glDisable(GL_CLIP_PLANE0 + plane);

  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  static const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  static const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  static const GLfloat emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);

  if (fsaaEnabled == 1) glEnable(GL_MULTISAMPLE);

  // The scissor test is off, so the clear covers the whole back buffer: the letterbox bars are
  // black in every frame, whatever the viewport is.
  vornViewport();
  vornBindTargetFramebuffer(nullptr);  // the window's, whatever target was drawn last
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  activeTarget = nullptr;
}

void vornViewport() {
  vornBindTargetFramebuffer(activeTarget);
  if (activeTarget) {
    // A target's picture lives in the lower-left corner of the back buffer, from where it is
    // copied into the texture (or in that of its texture, drawn into directly).
    const Texture* t = activeTarget;
    glViewport(0, 0, static_cast<GLsizei>(t->width * t->scaleS),
               static_cast<GLsizei>(t->height * t->scaleT));
    return;
  }
  // The window: the picture's rectangle, letterboxed or pillarboxed.
  const PictureRect picture = vornPicture();
  glViewport(picture.x, picture.y, picture.width, picture.height);
}

void vornOrtho() {
  vornViewport();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // near 1, far -1: a vertex's z passes through unchanged as its depth (-1 nearest).
  glOrtho(-1.0, 1.0, -1.0, 1.0, 1.0, -1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void vornPerspective(float fov, float shiftX, float shiftY, float nearDistance, float farDistance,
                     float roll) {
  vornViewport();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The shift stands before the perspective so it moves the finished picture; the roll stands
  // after it so it turns the view about the viewing axis.
  glTranslatef(shiftX, shiftY, 0.0f);
  // The shape the viewport reaches the eye at: displayAspect / viewFraction, 16:9 for the
  // picture's rectangle whether letterboxed or pillarboxed.
  gluPerspective(fov, displayAspect / viewFraction, nearDistance, farDistance);
  glRotatef(roll, 0.0f, 0.0f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

Camera vornCameraDefault(float distance) {
  Camera camera;
  camera.eye = Vec3{0.0f, 0.0f, -distance};
  camera.target = Vec3{0.0f, 0.0f, 0.0f};
  camera.up = Vec3{0.0f, 1.0f, 0.0f};
  camera.shift = Vec3{0.0f, 0.0f, 0.0f};
  camera.nearDistance = 0.1f;
  camera.farDistance = 1000.0f;
  camera.fov = 90.0f;
  camera.roll = 0.0f;
  return camera;
}

void vornCameraApply(const Camera* camera) {
  vornPerspective(camera->fov, camera->shift.x, camera->shift.y, camera->nearDistance,
                  camera->farDistance, camera->roll);
  gluLookAt(camera->eye.x, camera->eye.y, camera->eye.z, camera->target.x, camera->target.y,
            camera->target.z, camera->up.x, camera->up.y, camera->up.z);
}

void vornFullQuad() {
  static const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  static const float coords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, coords[i][0], coords[i][1]);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, coords[i][0], coords[i][1]);
    glVertex2f(corners[i][0], corners[i][1]);
  }
  glEnd();
}

void vornBegin2D(DrawFlags flags) {
  // 2D layers never cull and never depth-test, whatever the caller's word says.
  vornSetDrawFlags(flags | flagNoCull | flagNoDepth);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_GEN_Q);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_NORMALIZE);
  glDisable(GL_AUTO_NORMAL);
  vornOrtho();
}

void vornPushAll() {
  glPushAttrib(pushAllMask);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void vornPopAll() {
  // The attribute pop comes first: it restores the active texture unit, so the texture-matrix
  // pop below lands on the unit whose matrix was pushed.
  glPopAttrib();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
