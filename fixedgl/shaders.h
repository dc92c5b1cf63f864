// Generated shaders, keyed by the state that decides what they compute.
#pragma once
#include "fixedgl/internal.h"

namespace fixedgl {

// Attribute locations, the same in every generated program.
enum : GLuint {
  attributePosition = 0,
  attributeColorLocation = 1,
  attributeNormalLocation = 2,
  attributeTexLocation = 3,  // + unit
};

// Codes, not GL values: 0 is "off" or "not read", so that state a program does not read can
// never tell two keys apart.
struct UnitKey {
  uint8_t mode;  // 0 off, 1 modulate, 2 replace, 3 add, 4 combine
  uint8_t rgbFunction, alphaFunction;
  uint8_t rgbSource[3], alphaSource[3], rgbOperand[3], alphaOperand[3];
  uint8_t generateS, generateT;  // 0 off, 1 object linear, 2 eye linear, 3 sphere map
  uint8_t bilinearSteps;         // GL_LINEAR both ways: filtered here in two rounded steps
};
struct ShaderKey {
  UnitKey units[unitCount];
  uint8_t fog;            // linear fog on
  uint8_t alphaFunction;  // 0 no test, else 1 + (func - GL_NEVER)
  uint8_t normalize;
  uint8_t constantColor;  // one colour for the whole draw: a uniform, not a varying
};

struct Program {
  GLuint program;
  GLint mvp, color, modelview, normalMatrix, fogColor, fogRange, alphaReference;
  GLint textureMatrix[unitCount], planeS[unitCount], planeT[unitCount], textureSize[unitCount];
  ShaderKey key;
};

// The colour of a draw whose vertices all have the same one. Interpolating a constant is not
// exact on every rasteriser (llvmpipe's perspective-correct interpolation is not); a uniform is,
// and desktop GL's fixed function computes with the exact colour.
void setConstantColor(const float* rgba);  // nullptr: the colour varies per vertex
ShaderKey currentKey();
bool keyNeedsNormal(const ShaderKey& key);
const Program& programFor(const ShaderKey& key);
void setUniforms(const Program& program);
void shadersShutdown();

}  // namespace fixedgl
