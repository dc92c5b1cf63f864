// Sampling state and texture-unit set-up. Nothing about sampling is stored at creation: every
// bind applies the caller's DrawFlags ORed with the texture's own bits, so the last bind of a
// shared texture decides its filters, and units keep their generation, combiners and matrices
// until the next bind changes them.
#include "engine/textures/texture.h"
#include "platform/gl.h"
#include "shell/capabilities.h"  // clampWrapMode

static const GLfloat planeX[4] = {1.0f, 0.0f, 0.0f, 0.0f};
static const GLfloat planeY[4] = {0.0f, 1.0f, 0.0f, 0.0f};
static const GLfloat planeZ[4] = {0.0f, 0.0f, 1.0f, 0.0f};

static void generation(bool on) {
  if (on) {
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_Q);
}

static void generationMode(GLint mode) {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
}

static void objectLinear(const GLfloat* s, const GLfloat* t) {
  generation(true);
  generationMode(GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
}

void vornTextureParameters(DrawFlags f) {
  GLint minFilter;
  if (f & 0x1)
    minFilter = (f & 0x20) ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else if (f & 0x20)
    minFilter = GL_LINEAR;
  else
    minFilter = (f & 0x4000000) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (f & 0x1) ? GL_NEAREST : GL_LINEAR);
  GLint wrap = (f & 0x2) ? static_cast<GLint>(clampWrapMode) : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void vornTextureSampling(DrawFlags f) {
  vornTextureParameters(f);
  // The generation bits are exclusive; the first one set in this order wins.
  if (f & 0x4) {
    generation(true);
    generationMode(GL_SPHERE_MAP);
  } else if (f & 0x10) {
    objectLinear(planeY, planeZ);
  } else if (f & 0x80000) {
    objectLinear(planeX, planeZ);
  } else if (f & 0x100000) {
    objectLinear(planeX, planeY);
  } else if (f & 0x8) {
    generation(true);
    generationMode(GL_EYE_LINEAR);
  } else if (f & 0x8000000) {
    generation(true);
    generationMode(GL_SPHERE_MAP);
  } else {
    generation(false);
  }
}

static void unit(int n) { glActiveTextureARB(GL_TEXTURE0_ARB + n); }

static void textureMatrix(float s, float t, float r) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(s, t, r);
  glMatrixMode(GL_MODELVIEW);
}

static void env(GLenum name, GLint value) { glTexEnvi(GL_TEXTURE_ENV, name, value); }

void vornBindTexture(const Texture* t, DrawFlags f) {
  for (int n = 3; n >= 1; --n) {
    unit(n);
    glDisable(GL_TEXTURE_2D);
  }
  unit(0);
  glDisable(GL_TEXTURE_1D);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, t->id);
  vornTextureSampling(f | t->flags);
  env(GL_TEXTURE_ENV_MODE, GL_MODULATE);
  textureMatrix(t->scaleS, t->scaleT, t->scaleR);
}

// Unit 2 of the crossfade only multiplies by the vertex colour and never samples, but a driver
// that finds no complete texture on an enabled unit treats the unit as disabled (Mesa does) and
// the tint is lost. A 1 x 1 white texture there makes the unit take effect everywhere.
// Made on first use in each context: a name kept from an earlier context names another
// texture, or none, in the next.
static GLuint white = 0;

void vornBindingsNewContext() { white = 0; }

static GLuint tintUnitTexture() {
  if (white == 0) {
    static const uint8_t texel[4] = {255, 255, 255, 255};
    vornGenTexture(&white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  return white;
}

void vornBindCrossfade(const Texture* t, DrawFlags f) {
  // Units 0 and 1 sample the same texture with the two coordinate sets.
  for (int n = 0; n < 2; ++n) {
    unit(n);
    glDisable(GL_TEXTURE_1D);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t->id);
    vornTextureSampling(f | t->flags);
    env(GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    if (n == 0) {
      env(GL_COMBINE_RGB_ARB, GL_REPLACE);
      env(GL_COMBINE_ALPHA_ARB, GL_REPLACE);
      env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
      env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      env(GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
      env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    } else {
      // previous x a + texture x (1 - a), a = vertex alpha
      env(GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
      env(GL_COMBINE_ALPHA_ARB, GL_INTERPOLATE_ARB);
      env(GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
      env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      env(GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
      env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      env(GL_SOURCE1_RGB_ARB, GL_TEXTURE);
      env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      env(GL_SOURCE1_ALPHA_ARB, GL_TEXTURE);
      env(GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
      env(GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
      env(GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
      env(GL_SOURCE2_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
      env(GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }

  // Unit 2: tint by the vertex colour, keep the alpha.
  unit(2);
  glDisable(GL_TEXTURE_1D);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, tintUnitTexture());
  env(GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  env(GL_COMBINE_RGB_ARB, GL_MODULATE);
  env(GL_COMBINE_ALPHA_ARB, GL_REPLACE);
  env(GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
  env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
  env(GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
  env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
  env(GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
  env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);

  unit(3);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  env(GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);

  unit(0);
}

void vornBindTextureBlend(const Texture* a, DrawFlags fa, const Texture* b, DrawFlags fb,
                          DrawFlags mode) {
  unit(0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, a->id);
  vornTextureSampling(fa | a->flags);
  env(GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  if (mode & 0x2000) {  // A as it is; unit 1 does the blending with the vertex alpha
    env(GL_COMBINE_RGB_ARB, GL_REPLACE);
    env(GL_COMBINE_ALPHA_ARB, GL_REPLACE);
    env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    env(GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
    env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
  } else {  // A times the vertex colour
    env(GL_COMBINE_RGB_ARB, GL_MODULATE);
    env(GL_COMBINE_ALPHA_ARB, GL_MODULATE);
    env(GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    env(GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
    env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    env(GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    env(GL_SOURCE1_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
    env(GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
  }

  unit(1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, b->id);
  vornTextureSampling(fb | b->flags);
  env(GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  env(GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
  env(GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
  env(GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
  env(GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
  env(GL_SOURCE1_RGB_ARB, GL_TEXTURE);
  env(GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
  env(GL_SOURCE1_ALPHA_ARB, GL_TEXTURE);
  env(GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
  // The mode bits are the render-state blend bits, so callers can pass their render flags.
  if (mode & 0x400) {
    env(GL_COMBINE_RGB_ARB, GL_ADD);
    env(GL_COMBINE_ALPHA_ARB, GL_ADD);
  } else if (mode & 0x1000) {
    env(GL_COMBINE_RGB_ARB, GL_MODULATE);
    env(GL_COMBINE_ALPHA_ARB, GL_MODULATE);
  } else if (mode & 0x400000) {
    env(GL_COMBINE_RGB_ARB, GL_ADD_SIGNED_ARB);
    env(GL_COMBINE_ALPHA_ARB, GL_ADD_SIGNED_ARB);
  } else if (mode & 0x2000) {
    env(GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
    env(GL_COMBINE_ALPHA_ARB, GL_INTERPOLATE_ARB);
    env(GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    env(GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
    env(GL_SOURCE2_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
    env(GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA);
  } else if (mode & 0x4000) {
    env(GL_COMBINE_RGB_ARB, GL_DOT3_RGB_ARB);
    env(GL_COMBINE_ALPHA_ARB, GL_REPLACE);
  } else {
    env(GL_COMBINE_RGB_ARB, GL_REPLACE);
    env(GL_COMBINE_ALPHA_ARB, GL_REPLACE);
  }
  textureMatrix(b->scaleS, b->scaleT, b->scaleR);

  unit(0);
  textureMatrix(a->scaleS, a->scaleT, a->scaleR);
}
