// The layer's state. Section index (the attribute stacks are in attributes.cpp):
//   matrix stacks                 the three stacks, the defaults, unit numbers
//   failures                      the fatal texts for calls outside the surface
//   matrices                      the arithmetic (column-major)
//   start-up                      fixedglInit, fixedglShutdown
//   capabilities and hints        glEnable, glDisable, glHint, glFinish, glFlush, glGetError
//   per-fragment and raster state materials, fog, alpha, blend, depth, masks, cull, stencil,
//                                 clears, scissor, viewport
//   matrices (the calls)          glMatrixMode ... glOrtho and the GLU helpers
//   texture units                 active units, environments and combiners, texgen, pixel store
//   queries                       glGetString, glGetIntegerv, glGetFloatv
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fixedgl/internal.h"
#include "shell/errors.h"

namespace fixedgl {

// Written by the setters below, which check their arguments and mostly just record them here; the
// clear and the query calls read it back. A few values also go straight to GL when they are set,
// such as the active texture unit.
ServerState state;
ClientState client;
// Upper bound for glActiveTexture and the value reported for GL_MAX_TEXTURE_IMAGE_UNITS.
// fixedglInit replaces it with the smaller of the context's own count and bindingUnitCount.
int bindableUnits = unitCount;

namespace {

// Lives at namespace scope because fixedglError returns a pointer into it. That pointer holds
// until the next fixedglInit, which clears and may rewrite the text.
std::string errorText;
// Built once in fixedglInit and handed out by pointer from fixedglGetString, so they must not be
// modified while a caller may still hold the result.
std::string versionText, rendererText;
// Set as the last step of a successful fixedglInit, so fixedglShutdown does nothing after a failed
// start or a second time round.
bool initialised = false;

struct EnumEntry {
  unsigned value;
  const char* name;
};
// Searched from the top, and the first match wins. Many GL constants share a number, so the order
// of entries decides which name a message shows.
const EnumEntry enumNames[] = {
#include "fixedgl/enumnames.inc"
};

// ---- matrix stacks --------------------------------------------------------------------------------
constexpr int modelviewDepth = 32, projectionDepth = 4, textureDepth = 4;
// After defaultState each stack holds at least one matrix, and fixedglPopMatrix refuses to remove
// the last one. The unchecked back() calls in this file depend on that.
std::vector<Matrix> modelviewStack, projectionStack, textureStacks[unitCount];

// Returns the live stack, not a copy, so callers edit the matrix in place. The default case is
// GL_MODELVIEW, since fixedglMatrixMode lets no other mode through.
std::vector<Matrix>& currentStack() {
  switch (state.matrixMode) {
    case GL_PROJECTION: return projectionStack;
    case GL_TEXTURE:
      // The active unit may go up to bindableUnits, while textureStacks has just unitCount
      // entries. Without this test a higher unit would index past the array.
      if (state.activeUnit >= unitCount)
        unsupportedCall("a texture matrix", "on a unit past the four fixed-function units");
      return textureStacks[state.activeUnit];
    default: return modelviewStack;
  }
}
// Has to choose by matrix mode exactly as currentStack does, or a push would be measured against
// another stack's limit.
int currentStackLimit() {
  switch (state.matrixMode) {
    case GL_PROJECTION: return projectionDepth;
    case GL_TEXTURE: return textureDepth;
    default: return modelviewDepth;
  }
}
// Multiplies on the right, as GL does, so the newest transform is the first one applied to a
// vertex. multiply returns a fresh matrix, which makes it fine to read and overwrite the top in
// one statement.
void multiplyCurrent(const Matrix& factor) {
  Matrix& top = currentStack().back();
  top = multiply(top, factor);
}

// Rebuilds everything from scratch: server state, client state, matrix stacks and attribute
// stacks. Fresh locals are filled in and then copied over the globals, so nothing from an earlier
// start survives.
void defaultState() {
  // The braces value-initialise the struct, so fields not named below still start with defined
  // values.
  ServerState s{};
  s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
  s.normal[2] = 1.0f;
  // Gives the default coordinate (0, 0, 0, 1). The last component is the divisor in projective
  // lookups, so it must not stay zero.
  for (auto& coord : s.texCoord) coord[3] = 1.0f;
  s.dither = true;
  s.cullMode = GL_BACK;
  s.frontFace = GL_CCW;
  s.blendSource = GL_ONE;
  s.blendDestination = GL_ZERO;
  s.alphaFunction = GL_ALWAYS;
  s.colorMask[0] = s.colorMask[1] = s.colorMask[2] = s.colorMask[3] = true;
  s.depthFunction = GL_LESS;
  s.depthMask = true;
  s.clearDepth = 1.0f;
  s.stencilFunction = GL_ALWAYS;
  // All bits set, so the stencil comparison looks at the whole value until a mask is given.
  s.stencilValueMask = 0xFFFFFFFFu;
  s.stencilFail = s.stencilDepthFail = s.stencilDepthPass = GL_KEEP;
  s.shadeModel = GL_SMOOTH;
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f},
              black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(s.materialAmbient, ambient, sizeof ambient);
  std::memcpy(s.materialDiffuse, diffuse, sizeof diffuse);
  std::memcpy(s.materialSpecular, black, sizeof black);
  std::memcpy(s.materialEmission, black, sizeof black);
  s.fogMode = GL_EXP;
  s.fogDensity = 1.0f;
  s.fogEnd = 1.0f;
  s.perspectiveHint = s.fogHint = GL_DONT_CARE;
  s.matrixMode = GL_MODELVIEW;
  for (UnitState& unit : s.units) {
    unit.envMode = GL_MODULATE;
    CombineState& c = unit.combine;
    c.rgbFunction = c.alphaFunction = GL_MODULATE;
    c.rgbSource[0] = c.alphaSource[0] = GL_TEXTURE;
    c.rgbSource[1] = c.alphaSource[1] = GL_PREVIOUS_ARB;
    c.rgbSource[2] = c.alphaSource[2] = constantSource;
    c.rgbOperand[0] = c.rgbOperand[1] = GL_SRC_COLOR;
    // The third RGB operand differs from the first two. It is the blend weight of
    // GL_INTERPOLATE_ARB, and GL's default takes that weight from the source's alpha.
    c.rgbOperand[2] = GL_SRC_ALPHA;
    c.alphaOperand[0] = c.alphaOperand[1] = c.alphaOperand[2] = GL_SRC_ALPHA;
    unit.generateModeS = unit.generateModeT = GL_EYE_LINEAR;
    // With the next line this makes the planes (1, 0, 0, 0) and (0, 1, 0, 0), so object-linear
    // generation yields s = x and t = y by default.
    unit.objectPlaneS[0] = 1.0f;
    unit.objectPlaneT[1] = 1.0f;
  }
  state = s;

  ClientState c{};
  c.vertex.size = 4;
  c.color.size = 4;
  // Normals have three components in GL and glNormalPointer takes no size, so this one differs
  // from the other arrays.
  c.normal.size = 3;
  c.vertex.type = c.normal.type = c.color.type = GL_FLOAT;
  for (ArrayState& a : c.texCoord) {
    a.size = 4;
    a.type = GL_FLOAT;
  }
  c.packAlignment = c.unpackAlignment = 4;
  client = c;

  // assign drops whatever depth an earlier run left behind and leaves one identity matrix, the
  // base entry that can never be popped.
  modelviewStack.assign(1, identityMatrix());
  projectionStack.assign(1, identityMatrix());
  for (auto& stack : textureStacks) stack.assign(1, identityMatrix());
  clearAttributeStacks();
}

// Turns a GL_TEXTURE0-based enum into a zero-based index. With units = 4, GL_TEXTURE3 gives 3 and
// GL_TEXTURE4 is fatal. The lower bound needs its own test because GLenum is unsigned and the
// subtraction would wrap round.
int unitIndex(const char* call, GLenum unit, int units) {
  if (unit < GL_TEXTURE0 || unit >= GL_TEXTURE0 + static_cast<GLenum>(units))
    unsupported(call, "texture unit", unit);
  return static_cast<int>(unit - GL_TEXTURE0);
}

// The capabilities VORN only ever switches off: enabling one is outside the surface.
bool alwaysOff(GLenum cap) {
  switch (cap) {
    case GL_LIGHTING:
    case GL_COLOR_MATERIAL:
    case GL_AUTO_NORMAL:
    case GL_LINE_SMOOTH:
    case GL_LINE_STIPPLE:
    case GL_POINT_SMOOTH:
    case GL_COLOR_LOGIC_OP:
    case GL_TEXTURE_1D:
    case GL_TEXTURE_GEN_R:
    case GL_TEXTURE_GEN_Q:
      return true;
    default:
      // The six clip planes have consecutive values, so one range test covers them.
      return cap >= GL_CLIP_PLANE0 && cap < GL_CLIP_PLANE0 + 6;
  }
}

// Shared by glEnable and glDisable, with call naming the one to blame in a message. It records the
// switch and makes no GL call itself.
void setCapability(const char* call, GLenum cap, bool on) {
  requireOutsideList(call);
  requireOutsideBegin(call);
  // The texture switches belong to the active unit, so enabling GL_TEXTURE_2D while unit 1 is
  // active leaves unit 0 as it was.
  UnitState& unit = state.units[state.activeUnit];
  switch (cap) {
    case GL_BLEND: state.blend = on; return;
    case GL_ALPHA_TEST: state.alphaTest = on; return;
    case GL_CULL_FACE: state.cullFace = on; return;
    case GL_DEPTH_TEST: state.depthTest = on; return;
    case GL_STENCIL_TEST: state.stencilTest = on; return;
    case GL_FOG: state.fog = on; return;
    case GL_NORMALIZE: state.normalize = on; return;
    case GL_DITHER: state.dither = on; return;
    case GL_SCISSOR_TEST: state.scissorTest = on; return;
    // No polygon antialiasing on GLES; desktop Mesa draws nothing different for it either.
    case GL_POLYGON_SMOOTH: state.polygonSmooth = on; return;
    // A multisampled GLES surface always resolves its samples: the switch is only recorded.
    case GL_MULTISAMPLE: state.multisample = on; return;
    case GL_TEXTURE_2D: unit.texture2D = on; return;
    case GL_TEXTURE_GEN_S: unit.generateS = on; return;
    case GL_TEXTURE_GEN_T: unit.generateT = on; return;
    default:
      if (alwaysOff(cap)) {
        // Disabling one of these is accepted and ignored, as it is off already. Capabilities in
        // neither list are fatal even when disabled.
        if (on) unsupported(call, "capability", cap);
        return;
      }
      unsupported(call, "capability", cap);
  }
}

// The eight comparisons run without gaps from GL_NEVER (0x0200) to GL_ALWAYS (0x0207), so a range
// test is enough. The alpha function code in ShaderKey counts from GL_NEVER in the same way.
void checkCompare(const char* call, GLenum func) {
  if (func < GL_NEVER || func > GL_ALWAYS) unsupported(call, "comparison", func);
}

// One list serves both source and destination. Factors outside it, such as GL_SRC_ALPHA_SATURATE,
// are refused.
bool blendFactorSupported(GLenum factor) {
  switch (factor) {
    case GL_ZERO: case GL_ONE: case GL_SRC_COLOR: case GL_ONE_MINUS_SRC_COLOR:
    case GL_SRC_ALPHA: case GL_ONE_MINUS_SRC_ALPHA: case GL_DST_ALPHA: case GL_ONE_MINUS_DST_ALPHA:
    case GL_DST_COLOR: case GL_ONE_MINUS_DST_COLOR:
      return true;
    default:
      return false;
  }
}

// Reads exactly four floats, so a pointer handed in by the application must have that many behind
// it. The two ranges must not overlap.
void copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

}  // namespace

// ---- failures --------------------------------------------------------------------------------------
const char* enumName(unsigned value) {
  // A linear scan is enough for building failure messages. The result is null for a value the
  // table does not know, so a caller must test it before printing.
  for (const EnumEntry& entry : enumNames)
    if (entry.value == value) return entry.name;
  return nullptr;
}

// Callers carry on as if their value were valid, storing it or running off the end of a function
// that returns a value. This must therefore never return to them.
void unsupported(const char* call, const char* what, unsigned value) {
  const char* name = enumName(value);
  if (name)
    vornFatalf("GLES 2 layer: %s with %s %s (0x%04X) is not supported", call, what, name, value);
  vornFatalf("GLES 2 layer: %s with %s 0x%04X is not supported", call, what, value);
}

// For plain quantities such as sizes and alignments. They are printed in decimal with their sign,
// so -1 reads as -1 and not as a large hex number.
void unsupportedNumber(const char* call, const char* what, long value) {
  vornFatalf("GLES 2 layer: %s with %s %ld is not supported", call, what, value);
}

void unsupportedCall(const char* call, const char* why) {
  vornFatalf("GLES 2 layer: %s is not supported %s", call, why);
}

// Called first by the setters, so that a call made while a list is being compiled stops before it
// can change the immediate state.
void requireOutsideList(const char* call) {
  if (compilingList()) unsupportedCall(call, "inside a display list");
}

void requireOutsideBegin(const char* call) {
  if (insideBegin()) unsupportedCall(call, "between glBegin and glEnd");
}

// ---- matrices ---------------------------------------------------------------------------------------
Matrix identityMatrix() {
  Matrix r{};
  // In a column-major 4x4 array the diagonal element i sits at i * 4 + i, which gives 0, 5, 10 and
  // 15.
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

// Computes a times b with element (row, column) at column * 4 + row. Applied to a vertex, b acts
// first. The product is gathered in a separate matrix, so a caller may assign it back to either
// operand.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
      r.m[column * 4 + row] = sum;
    }
  return r;
}

// Compares bytes, not values, so only an exact identity counts. A -0.0 entry fails, and so does a
// rotation by 360 degrees about z, whose sine comes out as a tiny non-zero number.
bool isIdentity(const Matrix& a) {
  static const Matrix one = identityMatrix();
  return std::memcmp(a.m, one.m, sizeof one.m) == 0;
}

// The reference points into the vector. A later push may move the storage and a pop removes the
// entry, so it must not be kept across either.
const Matrix& modelviewTop() { return modelviewStack.back(); }
const Matrix& projectionTop() { return projectionStack.back(); }
// No range check here: unit must lie between 0 and unitCount - 1.
const Matrix& textureTop(int unit) { return textureStacks[unit].back(); }

}  // namespace fixedgl

using namespace fixedgl;

// ---- start-up ---------------------------------------------------------------------------------------
bool fixedglInit() {
  errorText.clear();
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // Just the nine-character prefix is compared, so a context reporting OpenGL ES 3 passes as well.
  // A null version, as GL returns without a current context, is tested first because strncmp may
  // not be given one.
  if (!version || std::strncmp(version, "OpenGL ES", 9) != 0) {
    errorText = std::string("the current context is not OpenGL ES 2 (GL_VERSION: ") +
                (version ? version : "none") + ")";
    return false;
  }
  // Starts at zero so that a query that writes nothing fails the test below.
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  if (units < unitCount) {
    errorText = "the context has " + std::to_string(units) + " texture units, 4 are needed";
    return false;
  }
  // Units past the fixed-function ones are offered only as far as both the context and the layer's
  // own bookkeeping reach.
  bindableUnits = units < bindingUnitCount ? units : bindingUnitCount;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // The version comes first as GL 1.3, the surface the layer offers, so that version checks
  // see the features they expect (GL_CLAMP_TO_EDGE, multitexture).
  versionText = std::string("1.3 fixedgl on ") + version;
  rendererText = std::string(renderer ? renderer : "unknown") + " (fixedgl)";
  defaultState();
  if (!drawInit()) {
    errorText = "the layer's buffers could not be created";
    return false;
  }
  // Brings GL into line with the alignment of 4 that defaultState has just recorded for both
  // directions. GL's own values may differ if the context was used before.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  initialised = true;
  return true;
}

// Does nothing unless fixedglInit ran to its end, and clears the flag so that a repeated call has
// no effect.
void fixedglShutdown() {
  if (!initialised) return;
  drawShutdown();
  texturesShutdown();
  initialised = false;
}

// Empty after a successful start. The text changes with the next fixedglInit, so copy it to keep
// it.
const char* fixedglError() { return errorText.c_str(); }

FixedglCounters fixedglCounters() {
  return FixedglCounters{counterPrograms(), counterDraws(), counterVertices()};
}

// ---- capabilities and hints ---------------------------------------------------------------------------
void fixedglEnable(GLenum cap) { setCapability("glEnable", cap, true); }
void fixedglDisable(GLenum cap) { setCapability("glDisable", cap, false); }

void fixedglHint(GLenum target, GLenum mode) {
  requireOutsideList("glHint");
  // Hints leave the choice to the implementation; GLES (and WebGL) know neither target, so
  // they are only kept for the attribute stack.
  if (mode != GL_DONT_CARE && mode != GL_NICEST && mode != GL_FASTEST)
    unsupported("glHint", "mode", mode);
  // The recorded target is the only effect. An unknown target is fatal even when the mode is
  // valid.
  if (target == GL_PERSPECTIVE_CORRECTION_HINT)
    state.perspectiveHint = mode;
  else if (target == GL_FOG_HINT)
    state.fogHint = mode;
  else
    unsupported("glHint", "target", target);
}

void fixedglFinish() {
  requireOutsideList("glFinish");
  glFinish();
}

void fixedglFlush() {
  requireOutsideList("glFlush");
  glFlush();
}

// Reports the driver's errors alone. Calls the layer itself refuses end in a fatal message and
// never show up here.
GLenum fixedglGetError() { return glGetError(); }

// ---- per-fragment and raster state ----------------------------------------------------------------------
void fixedglShadeModel(GLenum mode) {
  requireOutsideList("glShadeModel");
  if (mode != GL_FLAT && mode != GL_SMOOTH) unsupported("glShadeModel", "mode", mode);
  state.shadeModel = mode;
}

// The face is checked but not stored: there is one material, so setting GL_FRONT also changes what
// GL_BACK would use.
void fixedglMaterialf(GLenum face, GLenum name, GLfloat value) {
  requireOutsideList("glMaterialf");
  if (face != GL_FRONT_AND_BACK && face != GL_FRONT && face != GL_BACK)
    unsupported("glMaterialf", "face", face);
  if (name != GL_SHININESS) unsupported("glMaterialf", "parameter", name);
  state.materialShininess = value;
}

// The colour parameters read four floats, while GL_SHININESS reads just the first.
void fixedglMaterialfv(GLenum face, GLenum name, const GLfloat* values) {
  requireOutsideList("glMaterialfv");
  if (face != GL_FRONT_AND_BACK && face != GL_FRONT && face != GL_BACK)
    unsupported("glMaterialfv", "face", face);
  switch (name) {
    case GL_AMBIENT: copy4(state.materialAmbient, values); break;
    case GL_DIFFUSE: copy4(state.materialDiffuse, values); break;
    case GL_SPECULAR: copy4(state.materialSpecular, values); break;
    case GL_EMISSION: copy4(state.materialEmission, values); break;
    case GL_SHININESS: state.materialShininess = values[0]; break;
    default: unsupported("glMaterialfv", "parameter", name);
  }
}

void fixedglFogf(GLenum name, GLfloat value) {
  requireOutsideList("glFogf");
  switch (name) {
    case GL_FOG_DENSITY: state.fogDensity = value; break;
    case GL_FOG_START: state.fogStart = value; break;
    case GL_FOG_END: state.fogEnd = value; break;
    case GL_FOG_MODE:
      // The mode arrives as a float. GL_LINEAR is 9729, small enough for a float to hold exactly,
      // so comparing with != is reliable.
      if (value != static_cast<float>(GL_LINEAR))
        unsupported("glFogf(GL_FOG_MODE)", "mode", static_cast<unsigned>(value));
      state.fogMode = GL_LINEAR;
      break;
    default: unsupported("glFogf", "parameter", name);
  }
}

void fixedglFogi(GLenum name, GLint value) {
  requireOutsideList("glFogi");
  if (name != GL_FOG_MODE) unsupported("glFogi", "parameter", name);
  // Linear fog only: the exponential modes are not part of what VORN draws with.
  if (value != GL_LINEAR) unsupported("glFogi(GL_FOG_MODE)", "mode", static_cast<unsigned>(value));
  state.fogMode = GL_LINEAR;
}

// Only GL_FOG_COLOR needs four floats. Other names go to fixedglFogf with the first value, so a
// bad one is reported under glFogf.
void fixedglFogfv(GLenum name, const GLfloat* values) {
  requireOutsideList("glFogfv");
  if (name == GL_FOG_COLOR)
    copy4(state.fogColor, values);
  else
    fixedglFogf(name, values[0]);
}

void fixedglAlphaFunc(GLenum func, GLclampf ref) {
  requireOutsideList("glAlphaFunc");
  checkCompare("glAlphaFunc", func);
  state.alphaFunction = func;
  // Clamped to 0..1 as GL specifies for a GLclampf: 1.5 is stored as 1 and -0.2 as 0.
  state.alphaReference = ref < 0.0f ? 0.0f : ref > 1.0f ? 1.0f : ref;
}

void fixedglBlendFunc(GLenum source, GLenum destination) {
  requireOutsideList("glBlendFunc");
  // Both factors are checked before either is stored, so the recorded pair always comes from one
  // call.
  if (!blendFactorSupported(source)) unsupported("glBlendFunc", "source factor", source);
  if (!blendFactorSupported(destination))
    unsupported("glBlendFunc", "destination factor", destination);
  state.blendSource = source;
  state.blendDestination = destination;
}

void fixedglDepthFunc(GLenum func) {
  requireOutsideList("glDepthFunc");
  checkCompare("glDepthFunc", func);
  state.depthFunction = func;
}

void fixedglDepthMask(GLboolean flag) {
  requireOutsideList("glDepthMask");
  // A GLboolean is a byte that may hold any number. Comparing with zero makes every non-zero value
  // count as true.
  state.depthMask = flag != 0;
}

void fixedglColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  requireOutsideList("glColorMask");
  state.colorMask[0] = red != 0;
  state.colorMask[1] = green != 0;
  state.colorMask[2] = blue != 0;
  state.colorMask[3] = alpha != 0;
}

void fixedglCullFace(GLenum mode) {
  requireOutsideList("glCullFace");
  if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK)
    unsupported("glCullFace", "mode", mode);
  state.cullMode = mode;
}

void fixedglFrontFace(GLenum mode) {
  requireOutsideList("glFrontFace");
  if (mode != GL_CCW && mode != GL_CW) unsupported("glFrontFace", "mode", mode);
  state.frontFace = mode;
}

void fixedglStencilFunc(GLenum func, GLint ref, GLuint mask) {
  requireOutsideList("glStencilFunc");
  checkCompare("glStencilFunc", func);
  state.stencilFunction = func;
  // Stored as given; nothing here clamps it to the range of the stencil buffer.
  state.stencilReference = ref;
  state.stencilValueMask = mask;
}

void fixedglStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass) {
  requireOutsideList("glStencilOp");
  // The wrapping operations GL_INCR_WRAP and GL_DECR_WRAP are refused too, although GLES 2 has
  // them.
  for (GLenum op : {fail, depthFail, depthPass})
    if (op != GL_KEEP && op != GL_ZERO && op != GL_REPLACE && op != GL_INCR && op != GL_DECR &&
        op != GL_INVERT)
      unsupported("glStencilOp", "operation", op);
  state.stencilFail = fail;
  state.stencilDepthFail = depthFail;
  state.stencilDepthPass = depthPass;
}

void fixedglClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  requireOutsideList("glClearColor");
  const float colour[4] = {red, green, blue, alpha};
  copy4(state.clearColor, colour);
}

void fixedglClearDepth(GLclampd depth) {
  requireOutsideList("glClearDepth");
  // Clamped while still a double and then narrowed, because GLES takes the clear depth as a float.
  state.clearDepth = static_cast<float>(depth < 0.0 ? 0.0 : depth > 1.0 ? 1.0 : depth);
}

void fixedglClear(GLbitfield mask) {
  requireOutsideList("glClear");
  requireOutsideBegin("glClear");
  // Any bit besides colour, depth and stencil is refused, which covers the accumulation buffer of
  // desktop GL.
  if (mask & ~static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                                      GL_STENCIL_BUFFER_BIT))
    unsupported("glClear", "mask", mask);
  // glClear obeys the scissor box and the write masks, and the setters here only record those. The
  // recorded state has to be applied first, or the clear would run under whatever GL was last
  // given.
  applyRasterState();
  glClearColor(state.clearColor[0], state.clearColor[1], state.clearColor[2], state.clearColor[3]);
  glClearDepthf(state.clearDepth);
  glClear(mask);
}

void fixedglScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  requireOutsideList("glScissor");
  // Reports the width if that is negative, otherwise the height: a size of -1 by -2 names -1.
  if (width < 0 || height < 0) unsupportedNumber("glScissor", "size", width < 0 ? width : height);
  state.scissorBox[0] = x;
  state.scissorBox[1] = y;
  state.scissorBox[2] = width;
  state.scissorBox[3] = height;
}

void fixedglViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  requireOutsideList("glViewport");
  // Recorded without a GL call. fixedglGetIntegerv answers from this copy, so a query sees the new
  // viewport at once.
  state.viewport[0] = x;
  state.viewport[1] = y;
  state.viewport[2] = width;
  state.viewport[3] = height;
}

// ---- matrices (the calls) ---------------------------------------------------------------------------------
void fixedglMatrixMode(GLenum mode) {
  requireOutsideList("glMatrixMode");
  if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE)
    unsupported("glMatrixMode", "mode", mode);
  state.matrixMode = mode;
}

void fixedglLoadIdentity() {
  requireOutsideList("glLoadIdentity");
  // Replaces the top matrix alone; matrices saved below it by glPushMatrix stay as they were.
  currentStack().back() = identityMatrix();
}

void fixedglPushMatrix() {
  requireOutsideList("glPushMatrix");
  std::vector<Matrix>& stack = currentStack();
  // The base matrix counts towards the limit. With a projection limit of 4, three pushes succeed
  // from the initial state and the fourth is fatal.
  if (static_cast<int>(stack.size()) >= currentStackLimit())
    vornFatalf("GLES 2 layer: glPushMatrix: the %s stack is full (%d deep)",
               enumName(state.matrixMode), currentStackLimit());
  // Duplicates the top, so drawing continues with the same transform. Passing a vector one of its
  // own elements is allowed: push_back copes even when it has to reallocate.
  stack.push_back(stack.back());
}

void fixedglPopMatrix() {
  requireOutsideList("glPopMatrix");
  std::vector<Matrix>& stack = currentStack();
  // The base matrix must stay, because the rest of the code calls back() without asking whether
  // the stack is empty.
  if (stack.size() <= 1)
    vornFatalf("GLES 2 layer: glPopMatrix: the %s stack is empty", enumName(state.matrixMode));
  stack.pop_back();
}

// Builds the axis-angle rotation matrix and multiplies it onto the current one. For 90 degrees
// about z, c is about 0 and s is 1, so m[1] = 1 and m[4] = -1, which turns the x axis into the y
// axis.
void fixedglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  requireOutsideList("glRotatef");
  float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0f) return;  // GL leaves the matrix alone for a zero axis
  // The formula below holds only for an axis of length 1; any other length would add scaling to
  // the rotation.
  x /= length;
  y /= length;
  z /= length;
  // The angle and its sine and cosine are worked out in double and rounded to float once, at the
  // end.
  const double radians = angle * 3.14159265358979323846 / 180.0;
  const float s = static_cast<float>(std::sin(radians)), c = static_cast<float>(std::cos(radians));
  const float k = 1.0f - c;
  Matrix r = identityMatrix();
  r.m[0] = x * x * k + c;
  r.m[1] = y * x * k + z * s;
  r.m[2] = x * z * k - y * s;
  r.m[4] = x * y * k - z * s;
  r.m[5] = y * y * k + c;
  r.m[6] = y * z * k + x * s;
  r.m[8] = x * z * k + y * s;
  r.m[9] = y * z * k - x * s;
  r.m[10] = z * z * k + c;
  multiplyCurrent(r);
}

void fixedglScalef(GLfloat x, GLfloat y, GLfloat z) {
  requireOutsideList("glScalef");
  // Same result as multiplying by a diagonal matrix: the first three columns are scaled in place.
  // The fourth column, the translation, is unaffected.
  Matrix& top = currentStack().back();
  for (int row = 0; row < 4; ++row) {
    top.m[row] *= x;
    top.m[4 + row] *= y;
    top.m[8 + row] *= z;
  }
}

void fixedglTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  requireOutsideList("glTranslatef");
  // Same result as multiplying by a translation matrix, where only the fourth column changes.
  // After glScalef(2, 1, 1) on an identity, a move by x = 3 gives m[12] = 2 * 3 = 6. Row 3 is
  // included so that projective matrices come out right too.
  Matrix& top = currentStack().back();
  for (int row = 0; row < 4; ++row)
    top.m[12 + row] = top.m[row] * x + top.m[4 + row] * y + top.m[8 + row] * z + top.m[12 + row];
}

void fixedglOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                  GLdouble zFar) {
  requireOutsideList("glOrtho");
  if (left == right || bottom == top || zNear == zFar)
    vornFatal("GLES 2 layer: glOrtho with an empty volume");
  // GL takes the bounds as single precision before it builds the matrix.
  const float l = static_cast<float>(left), r = static_cast<float>(right),
              b = static_cast<float>(bottom), t = static_cast<float>(top),
              n = static_cast<float>(zNear), f = static_cast<float>(zFar);
  Matrix o = identityMatrix();
  // Maps the box onto -1..1 on each axis. For left 0, right 640, bottom 480, top 0, m[0] is 2 /
  // 640, m[12] is -1, m[5] is -2 / 480 and m[13] is 1. The point (0, 0) therefore lands at (-1,
  // 1), the top left corner.
  o.m[0] = 2.0f / (r - l);
  o.m[5] = 2.0f / (t - b);
  o.m[10] = -2.0f / (f - n);
  o.m[12] = -(r + l) / (r - l);
  o.m[13] = -(t + b) / (t - b);
  o.m[14] = -(f + n) / (f - n);
  multiplyCurrent(o);
}

// Near -1 and far 1 make m[10] = -1 and m[14] = 0, so z is merely negated. Failures are reported
// under glOrtho.
void fixedgluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
  fixedglOrtho(left, right, bottom, top, -1.0, 1.0);
}

void fixedgluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  requireOutsideList("gluPerspective");
  // fovy is the full vertical angle in degrees; the cotangent needs half of it, in radians.
  const double radians = fovy / 2.0 * 3.14159265358979323846 / 180.0;
  const double depth = zFar - zNear, sine = std::sin(radians);
  // GLU leaves the matrix unchanged for a degenerate frustum.
  if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
  const double cotangent = std::cos(radians) / sine;
  // Starts from zeros instead of an identity because m[15] must be 0, leaving w to depend on z
  // alone.
  Matrix p{};
  p.m[0] = static_cast<float>(cotangent / aspect);
  p.m[5] = static_cast<float>(cotangent);
  // With zNear = 1 and zFar = 3, m[10] is -2 and m[14] is -3. A point at z = -1 gets depth (2 - 3)
  // / 1 = -1, and one at z = -3 gets (6 - 3) / 3 = 1.
  p.m[10] = static_cast<float>(-(zFar + zNear) / depth);
  // Copies -z into w, so that the later division by w shrinks distant points.
  p.m[11] = -1.0f;
  p.m[14] = static_cast<float>(-2.0 * zNear * zFar / depth);
  multiplyCurrent(p);
}

void fixedgluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX,
                    GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
  requireOutsideList("gluLookAt");
  // As GLU does it: single-precision vectors, a rotation multiplied onto the current matrix,
  // then the translation to the eye.
  float forward[3] = {static_cast<float>(centerX - eyeX), static_cast<float>(centerY - eyeY),
                      static_cast<float>(centerZ - eyeZ)};
  float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
  auto normalise = [](float* v) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is, which avoids dividing by zero.
    if (length == 0.0f) return;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  };
  // out must not be one of the inputs, since its elements are written while a and b are still
  // being read.
  auto cross = [](const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  normalise(forward);
  float side[3], trueUp[3];
  // Needs an up vector that is not parallel to the view direction. Otherwise side stays zero,
  // trueUp with it, and the view collapses onto one axis.
  cross(forward, up, side);
  normalise(side);
  // Needs no normalising: side and forward are already of unit length and at right angles.
  cross(side, forward, trueUp);
  Matrix m = identityMatrix();
  // Writes the three axes as rows, which turns world directions into eye directions. forward is
  // negated because the eye looks down -z. An eye at (0, 0, 5) looking at the origin with y up
  // gives an identity here.
  for (int i = 0; i < 3; ++i) {
    m.m[i * 4 + 0] = side[i];
    m.m[i * 4 + 1] = trueUp[i];
    m.m[i * 4 + 2] = -forward[i];
  }
  multiplyCurrent(m);
  // Comes after the rotation in the calls and therefore acts first on a vertex: the eye is moved
  // to the origin and then the axes are turned. In the example above, the origin ends up at z =
  // -5.
  fixedglTranslatef(static_cast<float>(-eyeX), static_cast<float>(-eyeY),
                    static_cast<float>(-eyeZ));
}

// ---- texture units ------------------------------------------------------------------------------------------
void fixedglActiveTexture(GLenum unit) {
  requireOutsideList("glActiveTextureARB");
  // Units past the fixed-function four take bindings for the caller's own programs.
  state.activeUnit = unitIndex("glActiveTextureARB", unit, bindableUnits);
  // Passed on at once, unlike most state here, so that GL's selected unit agrees with the recorded
  // one.
  glActiveTexture(GL_TEXTURE0 + state.activeUnit);
}

void fixedglClientActiveTexture(GLenum unit) {
  // Limited to the fixed-function units, and without a display list check: GL executes client
  // state calls immediately even while a list is being compiled.
  client.clientActiveUnit = unitIndex("glClientActiveTextureARB", unit, unitCount);
}

void fixedglTexEnvi(GLenum target, GLenum name, GLint value) {
  requireOutsideList("glTexEnvi");
  if (target != GL_TEXTURE_ENV) unsupported("glTexEnvi", "target", target);
  UnitState& unit = state.units[state.activeUnit];
  CombineState& c = unit.combine;
  const GLenum v = static_cast<GLenum>(value);
  // The helpers below only check the value and do not return if it is wrong, so each case can
  // store it right after the call. The dot product function is valid for RGB only and falls
  // through to the failure for alpha.
  auto function = [&](bool rgb) {
    switch (v) {
      case GL_REPLACE: case GL_MODULATE: case GL_ADD: case GL_ADD_SIGNED_ARB:
      case GL_INTERPOLATE_ARB:
        return;
      case GL_DOT3_RGB_ARB:
        if (rgb) return;
        break;
    }
    unsupported(rgb ? "glTexEnvi(GL_COMBINE_RGB_ARB)" : "glTexEnvi(GL_COMBINE_ALPHA_ARB)",
                "function", v);
  };
  // Only the unit's own texture can be read. Naming another unit's texture, as GL_TEXTURE0 and so
  // on would, is refused.
  auto source = [&](const char* call) {
    if (v != GL_TEXTURE && v != GL_PREVIOUS_ARB && v != GL_PRIMARY_COLOR_ARB && v != constantSource)
      unsupported(call, "source", v);
  };
  // The alpha combiner works on a single channel, so the colour operands are accepted for RGB
  // alone.
  auto operand = [&](const char* call, bool rgb) {
    if (v == GL_SRC_ALPHA || v == GL_ONE_MINUS_SRC_ALPHA) return;
    if (rgb && (v == GL_SRC_COLOR || v == GL_ONE_MINUS_SRC_COLOR)) return;
    unsupported(call, "operand", v);
  };
  switch (name) {
    case GL_TEXTURE_ENV_MODE:
      if (v != GL_MODULATE && v != GL_REPLACE && v != GL_ADD && v != GL_COMBINE_ARB)
        unsupported("glTexEnvi(GL_TEXTURE_ENV_MODE)", "mode", v);
      // Combiner settings live in their own fields and are kept when the mode changes, so they may
      // be set before or after GL_COMBINE_ARB is chosen.
      unit.envMode = v;
      return;
    case GL_COMBINE_RGB_ARB: function(true); c.rgbFunction = v; return;
    case GL_COMBINE_ALPHA_ARB: function(false); c.alphaFunction = v; return;
    case GL_SOURCE0_RGB_ARB: source("glTexEnvi(GL_SOURCE0_RGB_ARB)"); c.rgbSource[0] = v; return;
    case GL_SOURCE1_RGB_ARB: source("glTexEnvi(GL_SOURCE1_RGB_ARB)"); c.rgbSource[1] = v; return;
    case GL_SOURCE2_RGB_ARB: source("glTexEnvi(GL_SOURCE2_RGB_ARB)"); c.rgbSource[2] = v; return;
    case GL_SOURCE0_ALPHA_ARB: source("glTexEnvi(GL_SOURCE0_ALPHA_ARB)"); c.alphaSource[0] = v; return;
    case GL_SOURCE1_ALPHA_ARB: source("glTexEnvi(GL_SOURCE1_ALPHA_ARB)"); c.alphaSource[1] = v; return;
    case GL_SOURCE2_ALPHA_ARB: source("glTexEnvi(GL_SOURCE2_ALPHA_ARB)"); c.alphaSource[2] = v; return;
    case GL_OPERAND0_RGB_ARB: operand("glTexEnvi(GL_OPERAND0_RGB_ARB)", true); c.rgbOperand[0] = v; return;
    case GL_OPERAND1_RGB_ARB: operand("glTexEnvi(GL_OPERAND1_RGB_ARB)", true); c.rgbOperand[1] = v; return;
    case GL_OPERAND2_RGB_ARB: operand("glTexEnvi(GL_OPERAND2_RGB_ARB)", true); c.rgbOperand[2] = v; return;
    case GL_OPERAND0_ALPHA_ARB: operand("glTexEnvi(GL_OPERAND0_ALPHA_ARB)", false); c.alphaOperand[0] = v; return;
    case GL_OPERAND1_ALPHA_ARB: operand("glTexEnvi(GL_OPERAND1_ALPHA_ARB)", false); c.alphaOperand[1] = v; return;
    case GL_OPERAND2_ALPHA_ARB: operand("glTexEnvi(GL_OPERAND2_ALPHA_ARB)", false); c.alphaOperand[2] = v; return;
    default: unsupported("glTexEnvi", "parameter", name);
  }
}

void fixedglTexGeni(GLenum coord, GLenum name, GLint value) {
  requireOutsideList("glTexGeni");
  if (name != GL_TEXTURE_GEN_MODE) unsupported("glTexGeni", "parameter", name);
  const GLenum mode = static_cast<GLenum>(value);
  if (mode != GL_OBJECT_LINEAR && mode != GL_EYE_LINEAR && mode != GL_SPHERE_MAP)
    unsupported("glTexGeni", "mode", mode);
  // The mode is stored apart from the GL_TEXTURE_GEN_S and GL_TEXTURE_GEN_T switches, so choosing
  // one does not turn generation on.
  UnitState& unit = state.units[state.activeUnit];
  if (coord == GL_S)
    unit.generateModeS = mode;
  else if (coord == GL_T)
    unit.generateModeT = mode;
  else
    unsupported("glTexGeni", "coordinate", coord);
}

void fixedglTexGenfv(GLenum coord, GLenum name, const GLfloat* values) {
  requireOutsideList("glTexGenfv");
  // Eye planes keep their defaults (s = x, t = y in eye space): VORN never sets them.
  if (name != GL_OBJECT_PLANE) unsupported("glTexGenfv", "parameter", name);
  // Object planes are stored unchanged, because GL applies them to the vertex before the modelview
  // matrix.
  UnitState& unit = state.units[state.activeUnit];
  if (coord == GL_S)
    copy4(unit.objectPlaneS, values);
  else if (coord == GL_T)
    copy4(unit.objectPlaneT, values);
  else
    unsupported("glTexGenfv", "coordinate", coord);
}

void fixedglPixelStorei(GLenum name, GLint value) {
  requireOutsideList("glPixelStorei");
  switch (name) {
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
      if (value != 1 && value != 2 && value != 4 && value != 8)
        unsupportedNumber("glPixelStorei", "alignment", value);
      if (name == GL_PACK_ALIGNMENT) {
        client.packAlignment = value;
        // The pack alignment is forwarded because glReadPixels lays out its rows by it. The unpack
        // alignment is only recorded, and this call leaves GL's own setting alone.
        glPixelStorei(GL_PACK_ALIGNMENT, value);
      } else {
        client.unpackAlignment = value;
      }
      return;
    case GL_UNPACK_ROW_LENGTH:  // WebGL 1 has no row length: uploads repack the rows instead
      if (value < 0) unsupportedNumber("glPixelStorei(GL_UNPACK_ROW_LENGTH)", "length", value);
      // Zero is valid and, as in GL, means that rows are as long as the image is wide.
      client.unpackRowLength = value;
      return;
    default:
      unsupported("glPixelStorei", "parameter", name);
  }
}

void fixedglReadBuffer(GLenum mode) {
  requireOutsideList("glReadBuffer");
  // GLES 2 reads the surface's colour buffer, which is the back buffer VORN draws into.
  if (mode != GL_BACK) unsupported("glReadBuffer", "buffer", mode);
}

// ---- queries ----------------------------------------------------------------------------------------------------
const GLubyte* fixedglGetString(GLenum name) {
  // A fixed list of what the layer itself offers; the driver's extensions are not passed on.
  static const char extensions[] =
      "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_env_dot3 GL_ARB_multisample";
  switch (name) {
    case GL_EXTENSIONS: return reinterpret_cast<const GLubyte*>(extensions);
    case GL_VERSION: return reinterpret_cast<const GLubyte*>(versionText.c_str());
    case GL_RENDERER: return reinterpret_cast<const GLubyte*>(rendererText.c_str());
    default: unsupported("glGetString", "name", name);
  }
}

void fixedglGetIntegerv(GLenum name, GLint* values) {
  switch (name) {
    // The fixed-function limit, which can be lower than the GL_MAX_TEXTURE_IMAGE_UNITS answer
    // below.
    case GL_MAX_TEXTURE_UNITS_ARB: values[0] = unitCount; return;
    case GL_ACTIVE_TEXTURE_ARB: values[0] = GL_TEXTURE0 + state.activeUnit; return;
    case GL_CLIENT_ACTIVE_TEXTURE_ARB: values[0] = GL_TEXTURE0 + client.clientActiveUnit; return;
    case GL_DRAW_BUFFER: values[0] = GL_BACK; return;  // the surface's only colour buffer
    // The layer's own bound instead of the driver's, so a caller that trusts it never picks a unit
    // that fixedglActiveTexture would refuse.
    case GL_MAX_TEXTURE_IMAGE_UNITS: values[0] = bindableUnits; return;
    // Writes four integers, so the caller's array must have room for them.
    case GL_VIEWPORT: std::memcpy(values, state.viewport, sizeof state.viewport); return;
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
    case GL_DEPTH_BITS:
    case GL_STENCIL_BITS:
    case GL_MAX_TEXTURE_SIZE:
    case GL_MAX_VIEWPORT_DIMS:
    case GL_SAMPLES:
    case GL_FRAMEBUFFER_BINDING:
      // These describe the context or surface and are not tracked here, so the driver answers.
      // GL_MAX_VIEWPORT_DIMS writes two values, the rest one.
      glGetIntegerv(name, values);
      return;
    default: unsupported("glGetIntegerv", "name", name);
  }
}

void fixedglGetFloatv(GLenum name, GLfloat* values) {
  switch (name) {
    // Copies all 16 floats in column-major order from the top of the stack, whatever the current
    // matrix mode is.
    case GL_MODELVIEW_MATRIX: std::memcpy(values, modelviewStack.back().m, sizeof(float) * 16); return;
    case GL_PROJECTION_MATRIX: std::memcpy(values, projectionStack.back().m, sizeof(float) * 16); return;
    default: unsupported("glGetFloatv", "name", name);
  }
}
