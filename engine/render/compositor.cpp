// The compositor: full-view passes in few draws.
//
// Index:
//   - terms and passes: what one pass computes per pixel, as data
//   - the shader programs, generated per pass shape and kept
//   - drawing a pass
//   - the layers, the glow's first step, the glow with the overlays
//
// Every full-view pass of the frame is a sum of terms: a texture sampled through an affine map
// of the view, times a colour, rounded to 8 bits, then added to what the pass has so far (or
// multiplying it, or alpha-blended over it). The fixed-function drawing makes one draw per term
// and lets the frame buffer do the arithmetic; a pass here makes one draw for all of them and
// does the same arithmetic in the shader, in steps of 1/255 as the frame buffer would.
#include "engine/render/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/render/blendsteps.h"
#include "engine/render/framebuffers.h"
#include "platform/gl.h"
#include "shell/capabilities.h"
#include "shell/shell.h"

namespace {

// ---- terms and passes ----------------------------------------------------------------------------

// GLES 2 promises 8 varying vectors and 16 fragment uniform vectors: 14 terms (two texture
// coordinates per varying, one colour uniform each) fit with room to spare.
constexpr int maxTerms = 14;
// Texture units a pass may use; GLES 2 promises 8, desktop drivers have 16 or more.
constexpr int maxSamplers = 16;
constexpr int maxPrograms = 64;

enum TermOp : uint8_t { opAdd = 1, opMultiply, opBlendAlpha };

struct Term {
  // Texture coordinates of a view point (x, y in -1..1) with s = (x + 1) / 2:
  //   c = (s + pre[0], t + pre[1]), t = (y / pre[2] + 1) / 2, or 1 - (y + 1) / 2 when flipped;
  //   u = rowU . (c, 0, 1), v = rowV . (c, 0, 1)
  // which is what GL computes for a quad with coordinates 0..1 (offset by pre, stretched by
  // pre[2] vertically) under a texture matrix whose first two rows are rowU and rowV.
  float rowU[4], rowV[4], pre[4];
  float colour[4];  // limited to 0..1, as GL limits a current colour
};

struct PassKey {
  uint8_t termCount, samplerCount, square;
  uint8_t op[maxTerms], slot[maxTerms], flipped[maxTerms];
};

struct Pass {
  PassKey key;
  Term terms[maxTerms];
  const Texture* samplers[maxSamplers];
  DrawFlags samplerFlags[maxSamplers];  // the sampling bits each is bound with
};

constexpr DrawFlags samplingBits = 0x1 | 0x2 | 0x20 | 0x4000000;  // filters, clamping, mipmaps
constexpr DrawFlags generationBits = 0x4 | 0x8 | 0x10 | 0x80000 | 0x100000 | 0x8000000;

float limited(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

void clearPass(Pass* pass) { std::memset(pass, 0, sizeof *pass); }

// The slot of a texture in the pass, binding it if new; -1 when the pass has no room for it or
// holds it with other sampling bits (a texture object has one set of parameters at a time).
int samplerSlot(Pass* pass, const Texture* texture, DrawFlags flags, int units) {
  const DrawFlags sampling = (flags | texture->flags) & samplingBits;
  for (int i = 0; i < pass->key.samplerCount; ++i)
    if (pass->samplers[i] == texture) return pass->samplerFlags[i] == sampling ? i : -1;
  if (pass->key.samplerCount >= units) return -1;
  const int slot = pass->key.samplerCount++;
  pass->samplers[slot] = texture;
  pass->samplerFlags[slot] = sampling;
  return slot;
}

// Appends a term; false (and nothing appended) when the pass has no room for it.
bool addTerm(Pass* pass, TermOp op, const Texture* texture, DrawFlags flags, const Term& term,
             bool flipped, int units) {
  if (pass->key.termCount >= maxTerms) return false;
  const int slot = samplerSlot(pass, texture, flags, units);
  if (slot < 0) return false;
  const int i = pass->key.termCount;
  pass->terms[i] = term;
  for (float& c : pass->terms[i].colour) c = limited(c);
  pass->key.op[i] = op;
  pass->key.slot[i] = static_cast<uint8_t>(slot);
  pass->key.flipped[i] = flipped ? 1 : 0;
  pass->key.termCount++;
  return true;
}

// A texture bound by vornBindTexture: its matrix is the texture's own scale.
Term scaledTerm(const Texture* texture, const float colour[4]) {
  Term term{};
  term.rowU[0] = texture->scaleS;
  term.rowV[1] = texture->scaleT;
  term.pre[2] = 1.0f;
  std::memcpy(term.colour, colour, sizeof term.colour);
  return term;
}

Term spriteTerm(const SpriteLayer& layer) {
  TextureMatrix matrix;
  vornSpriteTextureMatrix(layer, &matrix);
  Term term{};
  for (int c = 0; c < 4; ++c) {
    term.rowU[c] = matrix.m[4 * c];
    term.rowV[c] = matrix.m[4 * c + 1];
  }
  term.pre[2] = vornSpriteStretch(layer);
  std::memcpy(term.colour, layer.colour, sizeof term.colour);
  return term;
}

// The blend a flags word selects, by the priority vornSetDrawFlags gives the blend bits.
TermOp layerOp(DrawFlags flags) {
  if (flags & 0x400) return opAdd;
  if (flags & 0x800) return TermOp(0);
  if (flags & 0x1000) return opMultiply;
  return TermOp(0);  // alpha blends, no blend at all, ...: drawn the fixed-function way
}

// ---- programs --------------------------------------------------------------------------------------

struct Program {
  PassKey key;
  GLuint id;
  GLint rowU, rowV, pre, colour;
};

bool useShaders = false;
int samplerUnits = 0;
char pathNote[160];  // what the context lacks and the way frames are composed instead, or ""
Program programs[maxPrograms];
int programCount = 0;
CompositorCounters counters{};


// SAMPLE(s, c): a texel as the fixed-function drawing this pass stands in for samples it. Desktop
// GL's fixed function looks textures up projectively (x / q, y / q, with q interpolated from the
// texture matrix's 1): the same division here gives the same coordinates to the last bit, and so
// the same filtering where a coordinate falls on a texel's edge. fixedgl divides per vertex.
#if defined(VORN_GLES)
const char* const vertexPrologue =
    "#version 100\nattribute vec2 a_position;\n#define POSITION a_position\n"
    "#define SET_Q\n";
const char* const fragmentPrologue =
    "#version 100\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n"
    "precision mediump float;\n#endif\n#define SAMPLE(s, c) texture2D(s, c)\n";
#else
const char* const vertexPrologue =
    "#version 110\n#define POSITION gl_Vertex.xy\nvarying float v_q;\n#define SET_Q v_q = 1.0;\n";
const char* const fragmentPrologue =
    "#version 110\nvarying float v_q;\n#define SAMPLE(s, c) texture2DProj(s, vec3(c, v_q))\n";
#endif

std::string vertexSource(const PassKey& key) {
  const std::string n = std::to_string(key.termCount);
  std::string s = vertexPrologue;
  s += "uniform vec4 u_rowU[" + n + "], u_rowV[" + n + "], u_pre[" + n + "];\n";
  s += "varying vec4 v_coord[" + std::to_string((key.termCount + 1) / 2) + "];\n";
  s += "void main() {\n  gl_Position = vec4(POSITION, 0.0, 1.0);\n  SET_Q\n"
       "  float s = (POSITION.x + 1.0) * 0.5;\n  vec4 c;\n";
  for (int i = 0; i < key.termCount; ++i) {
    const std::string k = std::to_string(i);
    const std::string t = key.flipped[i] ? "(1.0 - (POSITION.y + 1.0) * 0.5)"
                                         : "(POSITION.y / u_pre[" + k + "].z + 1.0) * 0.5";
    s += "  c = vec4(s + u_pre[" + k + "].x, " + t + " + u_pre[" + k + "].y, 0.0, 1.0);\n";
    s += "  v_coord[" + std::to_string(i / 2) + "]." + (i % 2 ? "zw" : "xy") + " = vec2(dot(u_rowU[" +
         k + "], c), dot(u_rowV[" + k + "], c));\n";
  }
  s += "}\n";
  return s;
}

std::string fragmentSource(const PassKey& key) {
  std::string s = fragmentPrologue;
  for (int i = 0; i < key.samplerCount; ++i)
    s += "uniform sampler2D u_texture" + std::to_string(i) + ";\n";
  s += "uniform vec4 u_colour[" + std::to_string(key.termCount) + "];\n";
  s += "uniform vec4 u_conversion;\n";
  s += "varying vec4 v_coord[" + std::to_string((key.termCount + 1) / 2) + "];\n";
  // In steps of 1/255, as the frame buffer holds them. A colour is rounded to a step as it is
  // written, the way Mesa converts it: c x (255/256) in single precision, then that x 256 to
  // the nearest integer, a tie to the even one (u_conversion holds 255/256, out of reach of
  // the compiler's constant folding). Mesa blends two steps a and b into
  // (p + 128 + (p >> 8)) >> 8, p = a b, in parts that mediump holds exactly (blendsteps.h).
  s += "vec4 stepped(vec4 c) {\n"
       "  vec4 w = clamp(c, 0.0, 1.0) * u_conversion.x * 256.0 + 0.5;\n"
       "  vec4 q = floor(w);\n"
       "  return q - step(w, q) * mod(q, 2.0);\n}\n";
  s += VORN_BLENDED_GLSL;
  s += "void main() {\n  vec4 sum = vec4(0.0);\n  vec4 term;\n";
  // Sums of terms (all at least 0) saturate once, before anything reads them: the same as the
  // frame buffer's saturation after every add.
  bool saturated = true;
  for (int i = 0; i < key.termCount; ++i) {
    const std::string k = std::to_string(i);
    // An added term of colour 0 (a layer too dark to show) adds 0: its texture is not read.
    if (key.op[i] == opAdd) s += "  if (u_colour[" + k + "] != vec4(0.0)) {\n";
    s += "  term = stepped(SAMPLE(u_texture" + std::to_string(key.slot[i]) + ", v_coord[" +
         std::to_string(i / 2) + "]." + (i % 2 ? "zw" : "xy") + ") * u_colour[" + k + "]);\n";
    if (key.op[i] == opAdd) {
      s += "  sum += term;\n  }\n";
      saturated = false;
      continue;
    }
    if (!saturated) s += "  sum = min(sum, 255.0);\n";
    saturated = true;
    if (key.op[i] == opMultiply)
      s += "  sum = blended(sum, term);\n";
    else  // source x its alpha + destination x (1 - its alpha)
      s += "  sum = min(blended(term, vec4(term.a)) + blended(sum, vec4(255.0 - term.a)), 255.0);\n";
  }
  if (!saturated) s += "  sum = min(sum, 255.0);\n";
  if (key.square) s += "  sum = blended(sum, sum);\n";
  s += "  gl_FragColor = sum / 255.0;\n}\n";
  return s;
}

// Whether a shader compiled or a program linked; if not, its info log into *log.
template <typename GetStatus, typename GetLog>
bool built(GLuint object, GLenum status, GetStatus getStatus, GetLog getLog, std::string* log) {
  GLint ok = 0;
  getStatus(object, status, &ok);
  if (ok) return true;
  char text[2048] = {};
  getLog(object, sizeof text, nullptr, text);
  *log = text;
  return false;
}

GLuint compile(GLenum type, const std::string& source, std::string* log) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  if (!built(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, log)) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The program for a pass shape, built on first use. Null when the driver will not build it:
// the compositor then says so once and draws the fixed-function way from there on.
const Program* programFor(const PassKey& key) {
  for (int i = 0; i < programCount; ++i)
    if (std::memcmp(&programs[i].key, &key, sizeof key) == 0) return &programs[i];
  std::string log;
  GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource(key), &log);
  GLuint fragment = vertex ? compile(GL_FRAGMENT_SHADER, fragmentSource(key), &log) : 0;
  GLuint id = 0;
  if (fragment) {
    id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
#if defined(VORN_GLES)
    glBindAttribLocation(id, 0, "a_position");
#endif
    glLinkProgram(id);
    if (!built(id, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, &log)) {
      glDeleteProgram(id);
      id = 0;
    }
  }
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  if (!id) {
    std::fprintf(stderr, "VORN: a compositor shader does not build: %s; frames are drawn without "
                 "the compositor's shaders from now on\n", log.c_str());
    useShaders = false;
    // The fixed-function drawing that takes over keeps to the reference: copies. No target is
    // being drawn at this moment (a pass asks for its program first).
    vornStopDirectTargets();
    return nullptr;
  }
  // A full table gives up the program built longest ago, the first (the production's frames
  // take far fewer shapes than it holds; a shape seen again is simply built again).
  if (programCount == maxPrograms) {
    glDeleteProgram(programs[0].id);
    std::memmove(&programs[0], &programs[1], sizeof(Program) * (maxPrograms - 1));
    programCount--;
  }
  Program& p = programs[programCount++];
  p.key = key;
  p.id = id;
  p.rowU = glGetUniformLocation(id, "u_rowU");
  p.rowV = glGetUniformLocation(id, "u_rowV");
  p.pre = glGetUniformLocation(id, "u_pre");
  p.colour = glGetUniformLocation(id, "u_colour");
  glUseProgram(id);
  for (int i = 0; i < key.samplerCount; ++i)
    glUniform1i(glGetUniformLocation(id, ("u_texture" + std::to_string(i)).c_str()), i);
  const float conversion[4] = {255.0f / 256.0f, 0.0f, 0.0f, 0.0f};
  glUniform4fv(glGetUniformLocation(id, "u_conversion"), 1, conversion);
  glUseProgram(0);
  counters.programsBuilt++;
  return &p;
}

// ---- drawing a pass ------------------------------------------------------------------------------------

// Draws the pass over the current view (activeTarget's region or the window's picture),
// replacing what is there. False, with nothing drawn, when its program cannot be had.
bool drawPass(const Pass& pass) {
  const Program* program = programFor(pass.key);
  if (!program) return false;
  vornPushAll();
  vornSetDrawFlags(0x140);  // no blending, no depth test, no culling
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  vornOrtho();
  for (int i = 0; i < pass.key.samplerCount; ++i) {
    glActiveTextureARB(GL_TEXTURE0_ARB + i);
    glBindTexture(GL_TEXTURE_2D, pass.samplers[i]->id);
    vornTextureParameters(pass.samplerFlags[i]);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glUseProgram(program->id);
  // Uniform arrays, one vec4 per term each.
  float rowU[4 * maxTerms], rowV[4 * maxTerms], pre[4 * maxTerms], colour[4 * maxTerms];
  const int n = pass.key.termCount;
  for (int i = 0; i < n; ++i) {
    std::memcpy(rowU + 4 * i, pass.terms[i].rowU, sizeof pass.terms[i].rowU);
    std::memcpy(rowV + 4 * i, pass.terms[i].rowV, sizeof pass.terms[i].rowV);
    std::memcpy(pre + 4 * i, pass.terms[i].pre, sizeof pass.terms[i].pre);
    std::memcpy(colour + 4 * i, pass.terms[i].colour, sizeof pass.terms[i].colour);
  }
  glUniform4fv(program->rowU, n, rowU);
  glUniform4fv(program->rowV, n, rowV);
  glUniform4fv(program->pre, n, pre);
  glUniform4fv(program->colour, n, colour);
  // The view as one polygon, as the fixed-function passes draw it: the same two triangles give
  // the same interpolated coordinates.
  glBegin(GL_POLYGON);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  glUseProgram(0);
  vornPopAll();
  counters.shaderPasses++;
  return true;
}

int unitLimit = 0;  // the tests' limit, 0 for none

// Where the stack over the view stops reading levels one by one: levels 0 to 3 carry the glow's
// detail and are read as they are; the smaller ones are added up beforehand at the size of
// level sumLevel.
constexpr int firstSummedLevel = 4;
constexpr int sumLevel = 2;

// The sum of the small levels: a target the size of level sumLevel, made on first use (and
// again after the window changes size), whose picture is the whole pixels of that level's, so
// that the stack reads exactly what was drawn.
Texture glowSum{};

Texture* glowSumFor(const Texture& level) {
  const float scaleS =
      static_cast<int>(level.width * level.scaleS) / static_cast<float>(level.width);
  const float scaleT =
      static_cast<int>(level.height * level.scaleT) / static_cast<float>(level.height);
  if (!glowSum.id || glowSum.width != level.width || glowSum.height != level.height ||
      glowSum.scaleS != scaleS || glowSum.scaleT != scaleT) {
    vornSetUpTarget(&glowSum, level.width, level.height, scaleS, scaleT, 0x22);
    glowSum.passTarget = true;
  }
  return &glowSum;
}

// The levels from firstSummedLevel on, times gain, added up into the glow's sum (one pass and
// one copy at a sixteenth of the view's pixels), so that the stack over the view reads five of
// the glow's textures (levels 0 to 3 and the sum) instead of every level: on a software
// rasterizer each texture read over the view costs about as much as the rest of the pass. Each
// small level is magnified to level 2's size and the sum from there to the view's, where it
// used to be magnified to the view's at once; the two differ only between level 2's texel
// centres, by a step or two where a small level changes fast (50 dB or more against the
// level-by-level stack at the song's brightest frames). Null when the chain has too few levels
// to gain from it, or one pass cannot read them all (fewer texture units than levels).
const Texture* sumGlowLevels(TargetChain* chain, float gain, int units) {
  const int summed = chain->count - firstSummedLevel;
  if (summed < 2 || summed > units) return nullptr;
  Pass pass;
  clearPass(&pass);
  const float gains[4] = {gain, gain, gain, gain};
  for (int i = firstSummedLevel; i < chain->count; ++i) {
    const Texture* level = &chain->levels[i];
    if (!addTerm(&pass, opAdd, level, 0x2, scaledTerm(level, gains), false, units)) return nullptr;
  }
  Texture* sum = glowSumFor(chain->levels[sumLevel]);
  Texture* const target = activeTarget;
  activeTarget = sum;
  const bool drawn = drawPass(pass);
  if (drawn) vornCopyToTexture(sum);
  activeTarget = target;
  return drawn ? sum : nullptr;
}

int unitsForPasses() {
  int units = samplerUnits < maxSamplers ? samplerUnits : maxSamplers;
  if (unitLimit > 0 && unitLimit < units) units = unitLimit;
  return units;
}

}  // namespace

// ---- set-up ----------------------------------------------------------------------------------------------

void vornCompositorInit() {
  // The programs, the frame buffers, the glow's sum texture and the crossfade's white texture
  // of an earlier context went with it (on the same context, the frame buffers made so far are
  // simply no longer used).
  programCount = 0;
  glowSum = Texture{};
  vornBindingsNewContext();
  const char* fixed = std::getenv("VORN_FIXED_FUNCTION");
  const bool asked = fixed && *fixed && std::strcmp(fixed, "0") != 0;
#if defined(VORN_GLES)
  const bool capable = true;  // OpenGL ES 2 (or WebGL) has shaders by definition
#else
  int major = 0, minor = 0;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const bool capable = version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && major >= 2;
#endif
  GLint units = 0;
  if (capable && !asked) glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  samplerUnits = units;
  // A pass needs at least the three textures of the production's layers.
  const bool entryPoints = capable && !asked && units >= 3 && vornFetchShaderEntryPoints();
  useShaders = entryPoints;
  pathNote[0] = '\0';
#if defined(VORN_GLES)
  // OpenGL ES 2 (and WebGL 1) has frame buffer objects by definition; fixedgl passes them on.
  // Besides the speed, a page then no longer copies the glow's passes out of the canvas's
  // drawing buffer (ANGLE's Vulkan back end then presented black frames now and then).
  const bool useFramebuffers = useShaders;
#else
  // Frame buffer objects are core from OpenGL 3.0, else an extension under one of two names.
  const bool core = major >= 3 || vornHasExtension("GL_ARB_framebuffer_object");
  const bool listed = core || vornHasExtension("GL_EXT_framebuffer_object");
  const bool useFramebuffers = useShaders && listed && vornFetchFramebufferEntryPoints(core ? "" : "EXT");
  // What the context lacks, when it lacks something (asking for the fixed-function stack is not
  // a lack): the one way frames are composed follows from it.
  const char* const fixedPath = "frames are composed by the fixed-function stack";
  if (asked) {
    // no lack
  } else if (!capable) {
    std::snprintf(pathNote, sizeof pathNote, "OpenGL %s has no shaders: %s",
                  version ? version : "(no version)", fixedPath);
  } else if (units < 3) {
    std::snprintf(pathNote, sizeof pathNote, "%d texture units for shaders, 3 needed: %s",
                  static_cast<int>(units), fixedPath);
  } else if (!entryPoints) {
    std::snprintf(pathNote, sizeof pathNote, "the driver lacks OpenGL 2.0's shader entry points: %s",
                  fixedPath);
  } else if (!listed) {
    std::snprintf(pathNote, sizeof pathNote, "no frame buffer objects: the glow's levels are "
                  "copied from the back buffer");
  } else if (!useFramebuffers) {
    std::snprintf(pathNote, sizeof pathNote, "the driver lacks the frame buffer objects' entry "
                  "points: the glow's levels are copied from the back buffer");
  }
#endif
  vornTargetFramebuffersInit(useFramebuffers);
}

const char* vornCompositorPathNote() { return pathNote[0] ? pathNote : nullptr; }

bool vornComposeWithShaders() { return useShaders; }

CompositorCounters vornCompositorCounters() { return counters; }

GLObjectsMade vornGLObjectsMade() {
  GLObjectsMade made{counters.programsBuilt, vornTexturesMade()};
#if defined(VORN_GLES)
  made.programs += static_cast<long>(fixedglCounters().shaderPrograms);
#endif
  return made;
}

void vornCompositorLimitUnits(int units) { unitLimit = units; }

// ---- the layers ---------------------------------------------------------------------------------------------

void vornComposeLayers(const SpriteLayer* layers, int count) {
  int next = 0;
  bool covered = false;  // the view replaced by a pass
  if (useShaders) {
    // The longest run of layers one pass can hold; the rest are drawn one by one on top.
    Pass pass;
    clearPass(&pass);
    // A layer too dark to show keeps its term with a colour of 0, which the shader passes over
    // without reading its texture (each term is a texture read for every pixel, and on a
    // software rasterizer those reads are most of the pass's time). So a table has one shape
    // however its layers fade in and out: its program is built before the piece begins, never
    // in the middle of it. Texel x a colour that dark rounds to 0 anyway: the sum is the same.
    for (; next < count; ++next) {
      const SpriteLayer& layer = layers[next];
      const TermOp op = layerOp(layer.flags);
      if (!op || (layer.flags & (generationBits | 0x200000))) break;
      Term term = spriteTerm(layer);
      if (!vornLayerChangesPicture(layer)) std::memset(term.colour, 0, sizeof term.colour);
      if (!addTerm(&pass, op, layer.texture, layer.flags, term, false, unitsForPasses())) break;
    }
    // With nothing to draw the view stays as black as it was.
    if (pass.key.termCount > 0) {
      covered = drawPass(pass);
      if (!covered) next = 0;
    }
  }
  // The back buffer is black (the caller has reset it), but a target drawn into directly still
  // holds its last picture: unless the pass has replaced it, it is cleared first (all of it:
  // the texels around the picture are black anyway, never drawn).
  if (!covered && vornDrawsIntoTarget(activeTarget)) {
    vornBindTargetFramebuffer(activeTarget);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);  // the colour vornResetState clears with
    glClear(GL_COLOR_BUFFER_BIT);
  }
  for (; next < count; ++next)
    if (vornLayerChangesPicture(layers[next])) vornDrawSpriteLayer(layers[next]);
}

bool vornLayersReadRegion(const SpriteLayer* layers, int count, const Texture* texture,
                          int region[4]) {
  const int pictureWidth = static_cast<int>(texture->width * texture->scaleS);
  const int pictureHeight = static_cast<int>(texture->height * texture->scaleT);
  double low[2] = {1e30, 1e30}, high[2] = {-1e30, -1e30};
  for (int i = 0; i < count; ++i) {
    const SpriteLayer& layer = layers[i];
    if (layer.texture != texture || !vornLayerChangesPicture(layer)) continue;
    const DrawFlags sampling = layer.flags | texture->flags;
    if (!(sampling & 0x2) || !(sampling & 0x20)) return false;  // wrapping, or mipmaps
    // The corners of the view in the layer's texture coordinates: the map is affine, so they
    // bound every coordinate it reads.
    const Term term = spriteTerm(layer);
    for (int corner = 0; corner < 4; ++corner) {
      const double s = corner & 1, y = (corner & 2) ? 1.0 : -1.0;
      const double t = (y / term.pre[2] + 1.0) * 0.5;
      const double u = term.rowU[0] * s + term.rowU[1] * t + term.rowU[3];
      const double v = term.rowV[0] * s + term.rowV[1] * t + term.rowV[3];
      if (!std::isfinite(u) || !std::isfinite(v)) return false;
      low[0] = std::min(low[0], u * texture->width);
      high[0] = std::max(high[0], u * texture->width);
      low[1] = std::min(low[1], v * texture->height);
      high[1] = std::max(high[1], v * texture->height);
    }
  }
  if (low[0] > high[0]) {  // nothing reads it
    region[0] = region[1] = region[2] = region[3] = 0;
    return true;
  }
  // Linear filtering at texel position p reads texels floor(p - 0.5) and the one after; a texel
  // more each way leaves room for the rounding of the coordinates. Clamped coordinates read the
  // edge texels, which the clamp below keeps.
  const int size[2] = {pictureWidth, pictureHeight};
  int first[2], last[2];
  for (int axis = 0; axis < 2; ++axis) {
    first[axis] = static_cast<int>(std::floor(low[axis] - 0.5)) - 1;
    last[axis] = static_cast<int>(std::floor(high[axis] - 0.5)) + 2;
    first[axis] = std::max(0, std::min(first[axis], size[axis]));
    last[axis] = std::max(-1, std::min(last[axis], size[axis] - 1));
  }
  region[0] = first[0];
  region[1] = first[1];
  region[2] = std::max(0, last[0] - first[0] + 1);
  region[3] = std::max(0, last[1] - first[1] + 1);
  return true;
}

// ---- the glow ------------------------------------------------------------------------------------------------

void vornBlurChain(TargetChain* chain, int square, float radius, int taps, const float colour[4]) {
  vornCopyToTexture(&chain->levels[0]);
  vornPushAll();
  for (int i = 0; i + 1 < chain->count; ++i) {
    Texture* src = &chain->levels[i];
    Texture* dst = &chain->levels[i + 1];
    activeTarget = dst;
    // The first step (two taps, the tint and the square) in one pass where the compositor has
    // shaders; the later steps cost a sixteenth of it and stay as they are.
    if (i == 0 && vornComposeBlurStep(src, dst, square, radius, taps, colour)) {
      vornCopyToTexture(dst);
      continue;
    }
    vornBlurStep(chain, i, square, radius, taps, colour);
  }
  vornPopAll();
}

bool vornComposeBlurStep(const Texture* source, const Texture* destination, int square,
                         float radius, int taps, const float colour[4]) {
  if (!useShaders || taps < 1 || taps > maxTerms) return false;
  Pass pass;
  clearPass(&pass);
  const float w = 1.0f / static_cast<float>(taps);
  const float tint[4] = {colour[0] * w, colour[1] * w, colour[2] * w, colour[3] * w};
  for (int j = 0; j < taps; ++j) {
    Term term = scaledTerm(source, tint);
    vornBlurTapOffset(j, taps, radius, destination, &term.pre[0], &term.pre[1]);
    addTerm(&pass, opAdd, source, 0x2, term, false, unitsForPasses());
  }
  pass.key.square = square ? 1 : 0;
  return drawPass(pass);
}

void vornDrawChainWithOverlays(TargetChain* chain, float gain, DrawFlags flags,
                               const SpriteLayer* overlays, int overlayCount,
                               const GrainPlacement& grain) {
  Pass pass;
  clearPass(&pass);
  int levels = 0;  // levels the pass holds
  int overlaysHeld = 0;
  bool grainHeld = false;
  if (useShaders && flags == 0) {
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float gains[4] = {gain, gain, gain, gain};
    const int units = unitsForPasses();
    // The large levels one by one, then the sum of the small ones (where it could be made).
    const Texture* sum = sumGlowLevels(chain, gain, units);
    const int stacked = sum ? firstSummedLevel : chain->count;
    for (; levels < stacked; ++levels) {
      const Texture* level = &chain->levels[levels];
      // Level 0 is the size of the view: every pixel samples a texel's centre, where linear
      // filtering gives that texel alone, as the nearest texel does at a quarter of the work.
      const DrawFlags sampling = levels ? 0x2 : 0x3;
      if (!addTerm(&pass, opAdd, level, sampling, scaledTerm(level, levels ? gains : one), false,
                   units))
        break;
    }
    if (sum && levels == stacked &&
        addTerm(&pass, opAdd, sum, 0x2, scaledTerm(sum, one), false, units))
      levels = chain->count;
    if (levels == chain->count) {
      for (; overlaysHeld < overlayCount; ++overlaysHeld) {
        const SpriteLayer& layer = overlays[overlaysHeld];
        if (layerOp(layer.flags) != opAdd || (layer.flags & (generationBits | 0x200000)) ||
            !addTerm(&pass, opAdd, layer.texture, layer.flags, spriteTerm(layer), false, units))
          break;
      }
      if (overlaysHeld == overlayCount) {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        Term term = scaledTerm(grainTexture, white);
        term.rowU[0] = grain.scaleU;
        term.rowV[1] = grain.scaleV;
        term.pre[0] = grain.du;
        term.pre[1] = grain.dv;
        grainHeld = addTerm(&pass, opBlendAlpha, grainTexture, 0, term, true, units);
      }
    }
  }
  if (levels == 0) {
    vornDrawChain(chain, gain, flags);
  } else {
    vornPushAll();
    vornResetState();  // the whole back buffer black: the bars around the picture stay black
    if (!drawPass(pass)) {
      levels = overlaysHeld = 0;
      grainHeld = false;
    }
    vornPopAll();
    if (levels == 0) {
      vornDrawChain(chain, gain, flags);
    } else {
      // Levels the pass had no texture units for, added the fixed-function way.
      vornDrawChainLevels(chain, levels, gain, flags);
    }
  }
  for (int i = overlaysHeld; i < overlayCount; ++i)
    if (vornLayerChangesPicture(overlays[i])) vornDrawSpriteLayer(overlays[i]);
  if (!grainHeld) vornDrawGrain(grain);
}
