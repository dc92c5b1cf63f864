// The layer's own state and the pieces its parts share. Only fixedgl/*.cpp include this: it
// brings in the real GLES 2 functions, which the public header maps VORN's names away from.
#pragma once

#include <GLES2/gl2.h>

#define FIXEDGL_IMPLEMENTATION
#include "fixedgl/fixedgl.h"

#include <cstdint>
#include <string>
#include <vector>

// GL 1.x values the layer handles that VORN names only through other values (the attribute
// groups inside its masks, the client groups, the GL_COMBINE default source).
#define GL_CURRENT_BIT 0x00000001
#define GL_POLYGON_BIT 0x00000008
#define GL_LIGHTING_BIT 0x00000040
#define GL_FOG_BIT 0x00000080
#define GL_VIEWPORT_BIT 0x00000800
#define GL_TRANSFORM_BIT 0x00001000
#define GL_ENABLE_BIT 0x00002000
#define GL_HINT_BIT 0x00008000
#define GL_TEXTURE_BIT 0x00040000
#define GL_CLIENT_PIXEL_STORE_BIT 0x00000001
#define GL_CLIENT_VERTEX_ARRAY_BIT 0x00000002
#define GL_EXP 0x0800

namespace fixedgl {

constexpr int unitCount = 4;  // fixed-function texture units
// Units a texture can be bound to: the fixed-function four, and more for programs of the
// caller's own (as many as GLES has, up to this many).
constexpr int bindingUnitCount = 16;
extern int bindableUnits;
constexpr GLenum constantSource = 0x8576;  // GL_CONSTANT: the default third combiner source

// ---- failures -----------------------------------------------------------------------------------
// A call or value outside the surface: fatal, naming both.
[[noreturn]] void unsupported(const char* call, const char* what, unsigned value);
[[noreturn]] void unsupportedCall(const char* call, const char* why);
// The same for a number that is no enumerant (a size, a stride, an alignment).
[[noreturn]] void unsupportedNumber(const char* call, const char* what, long value);
const char* enumName(unsigned value);
// The calls that may not be compiled into a display list end the program if one is open.
void requireOutsideList(const char* call);
void requireOutsideBegin(const char* call);

// ---- attribute stacks (attributes.cpp) ------------------------------------------------------------
// Empties both stacks: the state they held is gone with the defaults.
void clearAttributeStacks();

// ---- matrices (column-major, as GL stores them) ---------------------------------------------------
struct Matrix {
  float m[16];
};
Matrix identityMatrix();
Matrix multiply(const Matrix& a, const Matrix& b);  // a * b
bool isIdentity(const Matrix& a);
// Modelview: the current top, for vertex transformation.
const Matrix& modelviewTop();
const Matrix& projectionTop();
const Matrix& textureTop(int unit);

// ---- server state, grouped as glPushAttrib groups it --------------------------------------------
struct CombineState {
  GLenum rgbFunction, alphaFunction;
  GLenum rgbSource[3], alphaSource[3];
  GLenum rgbOperand[3], alphaOperand[3];
};

struct UnitState {
  bool texture2D;
  GLuint binding;
  GLenum envMode;
  CombineState combine;
  bool generateS, generateT;
  GLenum generateModeS, generateModeT;
  float objectPlaneS[4], objectPlaneT[4];
};

struct ServerState {
  // current values
  float color[4];
  float normal[3];
  float texCoord[unitCount][4];
  // enables kept for the shader or the GLES state
  bool blend, alphaTest, cullFace, depthTest, stencilTest, fog, normalize, dither, scissorTest,
      polygonSmooth, multisample;
  // polygon
  GLenum cullMode, frontFace;
  // colour buffer
  GLenum blendSource, blendDestination;
  GLenum alphaFunction;
  float alphaReference;
  bool colorMask[4];
  float clearColor[4];
  // depth buffer
  GLenum depthFunction;
  bool depthMask;
  float clearDepth;
  // stencil buffer
  GLenum stencilFunction;
  GLint stencilReference;
  GLuint stencilValueMask;
  GLenum stencilFail, stencilDepthFail, stencilDepthPass;
  // viewport
  GLint viewport[4];
  // lighting (materials have no effect with lighting off; kept so that pops restore them)
  GLenum shadeModel;
  float materialAmbient[4], materialDiffuse[4], materialSpecular[4], materialEmission[4];
  float materialShininess;
  // fog
  GLenum fogMode;
  float fogColor[4], fogStart, fogEnd, fogDensity;
  // hints
  GLenum perspectiveHint, fogHint;
  // texture (units past unitCount only hold a binding, for the caller's programs)
  int activeUnit;
  UnitState units[bindingUnitCount];
  // scissor box
  GLint scissorBox[4];
  // the caller's own program (0: the generated ones)
  GLuint userProgram;
  // transform
  GLenum matrixMode;
};

struct ArrayState {
  bool enabled;
  GLint size;
  GLenum type;
  GLsizei stride;
  const void* pointer;
};

struct ClientState {
  ArrayState vertex, normal, color, texCoord[unitCount];
  int clientActiveUnit;
  GLint packAlignment, unpackAlignment, unpackRowLength;
};

extern ServerState state;
extern ClientState client;

// ---- textures -----------------------------------------------------------------------------------
// Whether the texture bound to a unit can be sampled: a texture that cannot (no level 0, or a
// mipmap filter without every level) leaves its unit out, as desktop GL does.
bool textureComplete(GLuint name);
// Whether `name` filters with GL_LINEAR both ways (no mipmaps); its level-0 size if so.
bool textureLinearSize(GLuint name, float size[2]);
void textureSaveParameters(GLuint name, GLint saved[4]);
void textureRestoreParameters(GLuint name, const GLint saved[4]);
void texturesShutdown();
// Re-binds every unit's texture on GLES and selects the active unit again after a pop.
void rebindTextures();

// ---- drawing ------------------------------------------------------------------------------------
// One vertex with every attribute the surface has.
struct Vertex {
  float position[3];
  float color[4];
  float normal[3];
  float texCoord[unitCount][4];
};
enum AttributeBits : unsigned {
  attributeColor = 1u,
  attributeNormal = 2u,
  attributeTexCoord0 = 4u,  // << unit
};
constexpr unsigned attributeAll = attributeColor | attributeNormal | (0xFu << 2);

void drawShutdown();
bool drawInit();
// The GLES program current now, as the layer last made it current.
extern GLuint currentGlesProgram;
bool compilingList();
bool insideBegin();
// Applies the blend, depth, cull, stencil, mask and viewport state to GLES where it differs.
void applyRasterState();

uint64_t& counterPrograms();
uint64_t& counterDraws();
uint64_t& counterVertices();

}  // namespace fixedgl
