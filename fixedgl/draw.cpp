// Drawing: immediate mode, client arrays with glDrawElements, display lists, and the one path
// all of them end in -- triangles in a vertex buffer, drawn with the generated program for the
// current state.
//
// Quads become two triangles and polygons a fan, keeping their winding. GLES has
// no flat shading: flat primitives are drawn with the colour of GL's provoking vertex (the last
// of a triangle or quad, the first of a polygon) copied to all three corners. Indices are
// resolved on the CPU, so 32-bit indices need nothing of GLES.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "fixedgl/shaders.h"
#include "shell/errors.h"

namespace fixedgl {
namespace {

// Locations are position, colour and normal, then one per texture unit. The per-location arrays in
// this file all have this length.
constexpr int attributeLocations = 3 + unitCount;

// ---- immediate mode -------------------------------------------------------------------------------
bool begun = false;
// Set by glBegin and read by glEnd, which needs it to split the collected vertices.
GLenum primitiveMode = 0;
// The vertices as submitted, each with the attributes current at its glVertex. Clearing keeps the
// capacity, so later primitives reuse the memory.
std::vector<Vertex> primitive;
std::vector<Vertex> triangles;

// ---- display lists --------------------------------------------------------------------------------
struct ListDraw {
  // Stays 0 while the draw is pending; glEndList creates the buffer. The list owns it until the
  // name is compiled again or the layer shuts down.
  GLuint buffer;
  // Vertices, not triangles: three for each triangle, since the geometry is stored already split.
  GLsizei count;
  unsigned perVertex;     // attributes stored per vertex; the rest come from the current values
  unsigned setsCurrent;   // attributes whose last value becomes current after the list runs
  bool flatColors;        // per-vertex colours that differ within a triangle
  // Kept in main memory so that the current values can be updated after a run without reading the
  // buffer back.
  Vertex last;
};
struct List {
  std::vector<ListDraw> draws;
};
// Entries are made by glEndList, not by glGenLists, so a name that was only reserved is not found
// here.
std::unordered_map<GLuint, List> lists;
GLuint nextListName = 1;
// Name of the list being compiled; 0 means none, which is why list 0 is refused in glNewList.
GLuint compiling = 0;
// Geometry recorded since glNewList, held in main memory until glEndList moves it into buffers.
std::vector<std::pair<ListDraw, std::vector<Vertex>>> pendingDraws;
Vertex compileCurrent;     // the current values as the list being compiled sets them
unsigned compileSet = 0;   // which of them the list has set so far

// ---- GLES objects and counters ------------------------------------------------------------------------
GLuint streamBuffer = 0;
std::vector<float> stream;
// Running totals that neither drawInit nor drawShutdown resets; the accessors below hand them out
// by reference, so a caller can.
uint64_t drawCount = 0, vertexCount = 0;

// What GLES was last told, so that unchanged state is not sent again. It holds only while the
// state it mirrors is changed through this file: a direct glEnable(GL_BLEND) elsewhere would leave
// it out of step, and the next draw could skip a call it needs.
struct Applied {
  // False until the first applyRasterState has sent everything; until then the fields below mean
  // nothing, except attributeEnabled.
  bool valid;
  bool blend, cullFace, depthTest, stencilTest, dither, scissorTest;
  GLenum blendSource, blendDestination, cullMode, frontFace, depthFunction;
  bool depthMask;
  bool colorMask[4];
  GLenum stencilFunction;
  GLint stencilReference;
  GLuint stencilValueMask;
  GLenum stencilFail, stencilDepthFail, stencilDepthPass;
  GLint viewport[4];
  GLint scissorBox[4];
  // Not covered by `valid`: drawInit disables every array so that the all-false start is true from
  // the beginning.
  bool attributeEnabled[attributeLocations];
};
Applied applied;

// `shadow` must be the field of `applied` that belongs to `cap`. Until `applied` is valid the call
// is always sent, as a zeroed field may not match the context.
void setCapability(bool& shadow, bool wanted, GLenum cap) {
  if (applied.valid && shadow == wanted) return;
  shadow = wanted;
  if (wanted)
    glEnable(cap);
  else
    glDisable(cap);
}

// A snapshot of the current attributes. The position is only zeroed, for the caller to fill in.
Vertex currentVertex() {
  Vertex v;
  std::memcpy(v.color, state.color, sizeof v.color);
  std::memcpy(v.normal, state.normal, sizeof v.normal);
  std::memcpy(v.texCoord, state.texCoord, sizeof v.texCoord);
  v.position[0] = v.position[1] = v.position[2] = 0.0f;
  return v;
}

// Returns four floats for glVertexAttrib4fv. The normal has three, so it is widened in `scratch`,
// which must hold four floats and outlive the use of the result. Position must not be asked for:
// it has no current value, and its callers' layouts always take it from the buffer.
float* currentAttribute(int location, float* scratch) {
  if (location == attributeColorLocation) return state.color;
  if (location == attributeNormalLocation) {
    std::memcpy(scratch, state.normal, 3 * sizeof(float));
    scratch[3] = 1.0f;
    return scratch;
  }
  return state.texCoord[location - attributeTexLocation];
}

// Position has no bit, because every vertex has its own; callers test for it before coming here.
unsigned attributeBit(int location) {
  if (location == attributeColorLocation) return attributeColor;
  if (location == attributeNormalLocation) return attributeNormal;
  return attributeTexCoord0 << (location - attributeTexLocation);
}

// Which attribute locations the program reads.
void neededLocations(const ShaderKey& key, bool needed[attributeLocations]) {
  needed[attributePosition] = true;
  // With a constant colour the program does not read the attribute, so colour is neither streamed
  // nor bound.
  needed[attributeColorLocation] = !key.constantColor;
  needed[attributeNormalLocation] = keyNeedsNormal(key);
  for (int u = 0; u < unitCount; ++u) needed[attributeTexLocation + u] = key.units[u].mode != 0;
}

// Binds the program for the current state, its uniforms and the raster state.
const Program& prepare() {
  // The key includes whether the colour is constant, so each caller runs setConstantColor before
  // prepare.
  const ShaderKey key = currentKey();
  const Program& program = programFor(key);
  // The program must be in use before setUniforms, since glUniform calls act on the program in
  // use.
  glUseProgram(program.program);
  currentGlesProgram = program.program;
  setUniforms(program);
  applyRasterState();
  return program;
}

// Points each attribute the program reads at `buffer` (offsets in floats, -1: the current value).
void bindAttributes(const Program& program, GLuint buffer, int strideFloats,
                    const int offsets[attributeLocations]) {
  bool needed[attributeLocations];
  neededLocations(program.key, needed);
  // glVertexAttribPointer records the buffer bound at the time of the call, so the bind has to
  // come first.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (int location = 0; location < attributeLocations; ++location) {
    // An attribute the program does not read counts as not from the buffer, and its array is
    // switched off below.
    const bool fromBuffer = needed[location] && offsets[location] >= 0;
    if (fromBuffer) {
      // Position and normal take three floats; colour and texture coordinates take four.
      const int size = location == attributePosition || location == attributeNormalLocation ? 3 : 4;
      glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, strideFloats * sizeof(float),
                            reinterpret_cast<const void*>(offsets[location] * sizeof(float)));
    } else if (needed[location]) {
      // With its array disabled, an attribute has this one value for all vertices of the draw. It
      // is read from the state now, which is how a list picks up the colour or normal current at
      // glCallList.
      float scratch[4];
      glVertexAttrib4fv(location, currentAttribute(location, scratch));
    }
    if (!applied.attributeEnabled[location] != !fromBuffer) {
      if (fromBuffer)
        glEnableVertexAttribArray(location);
      else
        glDisableVertexAttribArray(location);
      applied.attributeEnabled[location] = fromBuffer;
    }
  }
}

// `count` is in vertices. The attributes and the program must already be bound.
void drawTriangles(GLsizei count) {
  glDrawArrays(GL_TRIANGLES, 0, count);
  ++drawCount;
  vertexCount += static_cast<uint64_t>(count);
}

// The compact stream: position, colour, then the normal and the texture coordinates the program
// reads, each only if it varies per vertex (`perVertex`).
int streamLayout(const Program& program, unsigned perVertex, int offsets[attributeLocations]) {
  bool needed[attributeLocations];
  neededLocations(program.key, needed);
  int stride = 0;
  for (int location = 0; location < attributeLocations; ++location) {
    // Attributes skipped below keep -1, which tells writeVertex to leave them out and
    // bindAttributes to use the current value.
    offsets[location] = -1;
    if (!needed[location]) continue;
    // Position is streamed whatever `perVertex` says. For a program reading colour and unit 0 but
    // no normal, with both varying, the offsets are 0, 3 and 7 and the stride is 11 floats.
    if (location != attributePosition && !(perVertex & attributeBit(location))) continue;
    offsets[location] = stride;
    stride += location == attributePosition || location == attributeNormalLocation ? 3 : 4;
  }
  return stride;
}

// `out` needs room for one stride. The position offset is not tested because streamLayout always
// assigns one.
void writeVertex(float* out, const Vertex& v, const int offsets[attributeLocations]) {
  std::memcpy(out + offsets[attributePosition], v.position, 3 * sizeof(float));
  if (offsets[attributeColorLocation] >= 0)
    std::memcpy(out + offsets[attributeColorLocation], v.color, 4 * sizeof(float));
  if (offsets[attributeNormalLocation] >= 0)
    std::memcpy(out + offsets[attributeNormalLocation], v.normal, 3 * sizeof(float));
  for (int u = 0; u < unitCount; ++u)
    if (offsets[attributeTexLocation + u] >= 0)
      std::memcpy(out + offsets[attributeTexLocation + u], v.texCoord[u], 4 * sizeof(float));
}

// Replaces the whole store for each draw, so the driver can supply fresh memory instead of waiting
// for earlier draws to finish with the old. The stream buffer stays bound, which
// drawWithUserProgram relies on for its attribute pointer.
void uploadStream(size_t floats) {
  glBindBuffer(GL_ARRAY_BUFFER, streamBuffer);
  glBufferData(GL_ARRAY_BUFFER, floats * sizeof(float), stream.data(), GL_STREAM_DRAW);
}

// Triangles with the caller's own program: it reads the position (attribute 0) and nothing
// else of the vertices; the rest is its uniforms and textures.
void drawWithUserProgram(const std::vector<Vertex>& vertices) {
  glUseProgram(state.userProgram);
  currentGlesProgram = state.userProgram;
  // The caller's program replaces only the generated shader; blending, depth, stencil and the rest
  // still follow the emulated state.
  applyRasterState();
  stream.resize(vertices.size() * 3);
  for (size_t i = 0; i < vertices.size(); ++i)
    std::memcpy(&stream[i * 3], vertices[i].position, 3 * sizeof(float));
  uploadStream(stream.size());
  glVertexAttribPointer(attributePosition, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  // Arrays left enabled by an earlier draw would still point into that draw's buffer, perhaps a
  // shorter or deleted one, so all but position are switched off.
  for (int location = 0; location < attributeLocations; ++location) {
    const bool wanted = location == attributePosition;
    if (applied.attributeEnabled[location] == wanted) continue;
    if (wanted)
      glEnableVertexAttribArray(location);
    else
      glDisableVertexAttribArray(location);
    applied.attributeEnabled[location] = wanted;
  }
  drawTriangles(static_cast<GLsizei>(vertices.size()));
}

// Draws finished triangles (three vertices each, flat colours already resolved).
void drawVertices(const std::vector<Vertex>& vertices) {
  // Also guards the use of vertices[0] below.
  if (vertices.empty()) return;
  if (state.userProgram) {
    drawWithUserProgram(vertices);
    return;
  }
  // Compares bytes, not values: 0.0 and -0.0 count as different, which costs only a streamed
  // colour and not a wrong picture.
  bool sameColor = true;
  for (size_t i = 1; i < vertices.size() && sameColor; ++i)
    sameColor = std::memcmp(vertices[i].color, vertices[0].color, sizeof vertices[0].color) == 0;
  // Null means that the colour varies and must be read per vertex.
  setConstantColor(sameColor ? vertices[0].color : nullptr);
  const Program& program = prepare();
  int offsets[attributeLocations];
  // Each vertex carries its own snapshot of every attribute, so none may come from the current
  // values: a glColor between the last glVertex and glEnd has already changed those.
  const int stride = streamLayout(program, attributeAll, offsets);
  stream.resize(vertices.size() * stride);
  for (size_t i = 0; i < vertices.size(); ++i) writeVertex(&stream[i * stride], vertices[i], offsets);
  uploadStream(stream.size());
  bindAttributes(program, streamBuffer, stride, offsets);
  drawTriangles(static_cast<GLsizei>(vertices.size()));
}

// Calls emit(first, second, third, provoking) for every triangle of a primitive.
template <typename Emit>
void forEachTriangle(const char* call, GLenum mode, size_t count, Emit emit,
                     bool indexedQuads = false) {
  // The numbers passed to `emit` are places in the submitted sequence, not client-array indices;
  // glDrawElements looks those up itself.
  switch (mode) {
    case GL_TRIANGLES:
      // Incomplete primitives are dropped: seven vertices give two triangles and the seventh is
      // ignored. Adding to `i`, rather than subtracting from the unsigned `count`, keeps a count
      // of 0 from wrapping round.
      for (size_t i = 0; i + 2 < count; i += 3) emit(i, i + 1, i + 2, i + 2);
      return;
    case GL_QUADS:
      // Mesa splits quads of glBegin along 0-2 and quads of glDrawElements along 1-3 (and any
      // quad it has to clip along 1-3); GL leaves the choice open. The split shows only where
      // the attributes are not affine across the quad, never in VORN's quads.
      for (size_t i = 0; i + 3 < count; i += 4) {
        // For the first quad this gives 0-1-3 and 1-2-3, both provoked by corner 3.
        if (indexedQuads) {
          emit(i, i + 1, i + 3, i + 3);
          emit(i + 1, i + 2, i + 3, i + 3);
        } else {
          // Here the first triangle, 0-1-2, does not contain its provoking corner 3, which is why
          // that corner is passed separately.
          emit(i, i + 1, i + 2, i + 3);
          emit(i, i + 2, i + 3, i + 3);
        }
      }
      return;
    case GL_POLYGON:
      // Five vertices give 0-1-2, 0-2-3 and 0-3-4. A fan from one corner covers the shape properly
      // only if the polygon is convex, as GL requires.
      for (size_t i = 1; i + 1 < count; ++i) emit(0, i, i + 1, 0);
      return;
    default:
      unsupported(call, "mode", mode);
  }
}

// Lets glBegin refuse a mode at once, before any vertices are collected for it.
void checkMode(const char* call, GLenum mode) {
  if (mode != GL_TRIANGLES && mode != GL_QUADS && mode != GL_POLYGON) unsupported(call, "mode", mode);
}

// Triangles of the primitive just ended, flat colours resolved when `flat`.
void triangulate(const std::vector<Vertex>& source, GLenum mode, bool flat,
                 std::vector<Vertex>* out) {
  out->clear();
  forEachTriangle("glBegin", mode, source.size(), [&](size_t a, size_t b, size_t c, size_t p) {
    for (size_t index : {a, b, c}) {
      out->push_back(source[index]);
      // Only the colour is shared; position, normal and texture coordinates stay those of the
      // corner.
      if (flat) std::memcpy(out->back().color, source[p].color, sizeof source[p].color);
    }
  });
}

// ---- client arrays ------------------------------------------------------------------------------------
void readArray(const ArrayState& array, uint32_t index, float* out) {
  // A stride of 0 means tightly packed, as in GL: with size 3 the stride becomes 12 bytes, so
  // index 2 starts at byte 24.
  const GLsizei stride = array.stride ? array.stride : array.size * static_cast<GLsizei>(sizeof(float));
  const float* values = reinterpret_cast<const float*>(static_cast<const uint8_t*>(array.pointer) +
                                                       static_cast<size_t>(index) * stride);
  // Writes only the components the array has; what the caller put in the others stays.
  for (int c = 0; c < array.size; ++c) out[c] = values[c];
}

void fetchVertex(uint32_t index, Vertex* v) {
  // A two-component array leaves z at 0. The fourth value is dropped by the copy, as a Vertex
  // stores three.
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  readArray(client.vertex, index, position);
  std::memcpy(v->position, position, sizeof v->position);
  if (client.color.enabled) readArray(client.color, index, v->color);
  if (client.normal.enabled) readArray(client.normal, index, v->normal);
  for (int u = 0; u < unitCount; ++u)
    if (client.texCoord[u].enabled) {
      // Missing components take GL's defaults, r = 0 and q = 1, and not those of the current
      // coordinates.
      float coord[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      readArray(client.texCoord[u], index, coord);
      std::memcpy(v->texCoord[u], coord, sizeof coord);
    }
}

// Position is not in the mask; glDrawElements insists on the vertex array separately.
unsigned enabledArrays() {
  unsigned mask = 0;
  if (client.color.enabled) mask |= attributeColor;
  if (client.normal.enabled) mask |= attributeNormal;
  for (int u = 0; u < unitCount; ++u)
    if (client.texCoord[u].enabled) mask |= attributeTexCoord0 << u;
  return mask;
}

void setArray(const char* call, ArrayState& array, GLint size, GLenum type, GLsizei stride,
              const void* pointer, GLint minSize, GLint maxSize) {
  // readArray treats the memory as floats, so no other type can be accepted here.
  if (type != GL_FLOAT) unsupported(call, "type", type);
  if (size < minSize || size > maxSize) unsupportedNumber(call, "size", size);
  if (stride < 0) unsupportedNumber(call, "stride", stride);
  array.size = size;
  array.type = type;
  array.stride = stride;
  // Only the address is kept. The array is read when glDrawElements runs, so the caller's memory
  // must remain valid until then.
  array.pointer = pointer;
}

// ---- the current values, for compiling and for drawing ------------------------------------------------
float* colorTarget() { return compiling ? compileCurrent.color : state.color; }
float* normalTarget() { return compiling ? compileCurrent.normal : state.normal; }
// `unit` is an index from 0, and the caller has already checked its range.
float* texCoordTarget(int unit) {
  return compiling ? compileCurrent.texCoord[unit] : state.texCoord[unit];
}

void emitVertex(const char* call, float x, float y, float z) {
  if (!begun) unsupportedCall(call, "outside glBegin and glEnd");
  // Attributes are captured per vertex here, so later glColor or glNormal calls affect only the
  // vertices that follow.
  Vertex v = compiling ? compileCurrent : currentVertex();
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  primitive.push_back(v);
}

// Called after the draw: the attributes the list did not set must be drawn with the values from
// before it.
void applyCurrentFromList(const ListDraw& draw) {
  if (draw.setsCurrent & attributeColor) std::memcpy(state.color, draw.last.color, sizeof state.color);
  if (draw.setsCurrent & attributeNormal)
    std::memcpy(state.normal, draw.last.normal, sizeof state.normal);
  for (int u = 0; u < unitCount; ++u)
    if (draw.setsCurrent & (attributeTexCoord0 << u))
      std::memcpy(state.texCoord[u], draw.last.texCoord[u], sizeof state.texCoord[u]);
}

bool colorsDifferWithinTriangles(const std::vector<Vertex>& vertices) {
  for (size_t i = 0; i + 2 < vertices.size(); i += 3)
    for (int corner = 0; corner < 2; ++corner)
      if (std::memcmp(vertices[i + corner].color, vertices[i + 2].color, sizeof(float) * 4) != 0)
        return true;
  return false;
}

void recordDraw(std::vector<Vertex>&& vertices, unsigned perVertex, unsigned setsCurrent) {
  // Besides avoiding an empty buffer, this protects the call to back() below.
  if (vertices.empty()) return;
  ListDraw draw{};
  draw.count = static_cast<GLsizei>(vertices.size());
  draw.perVertex = perVertex;
  draw.setsCurrent = setsCurrent;
  // The colour test and the copy of the last vertex must come before the move that empties
  // `vertices`.
  draw.flatColors = (perVertex & attributeColor) && colorsDifferWithinTriangles(vertices);
  draw.last = vertices.back();
  pendingDraws.emplace_back(draw, std::move(vertices));
}

}  // namespace

// The program this file last passed to glUseProgram, generated or the caller's own; 0 after
// drawInit.
GLuint currentGlesProgram = 0;

bool compilingList() { return compiling != 0; }
bool insideBegin() { return begun; }

// Brings GLES in line with `state`, sending only what differs from `applied`. Emulated state calls
// therefore need only change `state`; prepare and drawWithUserProgram run this before each draw. A
// new piece of state needs a field in `applied`, a comparison and an update here.
void applyRasterState() {
  setCapability(applied.blend, state.blend, GL_BLEND);
  if (!applied.valid || applied.blendSource != state.blendSource ||
      applied.blendDestination != state.blendDestination) {
    glBlendFunc(state.blendSource, state.blendDestination);
    applied.blendSource = state.blendSource;
    applied.blendDestination = state.blendDestination;
  }
  setCapability(applied.cullFace, state.cullFace, GL_CULL_FACE);
  if (!applied.valid || applied.cullMode != state.cullMode) {
    glCullFace(state.cullMode);
    applied.cullMode = state.cullMode;
  }
  if (!applied.valid || applied.frontFace != state.frontFace) {
    glFrontFace(state.frontFace);
    applied.frontFace = state.frontFace;
  }
  setCapability(applied.depthTest, state.depthTest, GL_DEPTH_TEST);
  if (!applied.valid || applied.depthFunction != state.depthFunction) {
    glDepthFunc(state.depthFunction);
    applied.depthFunction = state.depthFunction;
  }
  if (!applied.valid || applied.depthMask != state.depthMask) {
    glDepthMask(state.depthMask ? GL_TRUE : GL_FALSE);
    applied.depthMask = state.depthMask;
  }
  if (!applied.valid || std::memcmp(applied.colorMask, state.colorMask, sizeof state.colorMask)) {
    glColorMask(state.colorMask[0], state.colorMask[1], state.colorMask[2], state.colorMask[3]);
    std::memcpy(applied.colorMask, state.colorMask, sizeof state.colorMask);
  }
  setCapability(applied.stencilTest, state.stencilTest, GL_STENCIL_TEST);
  // glStencilFunc sets all three values together, so a change in any one resends them all.
  if (!applied.valid || applied.stencilFunction != state.stencilFunction ||
      applied.stencilReference != state.stencilReference ||
      applied.stencilValueMask != state.stencilValueMask) {
    glStencilFunc(state.stencilFunction, state.stencilReference, state.stencilValueMask);
    applied.stencilFunction = state.stencilFunction;
    applied.stencilReference = state.stencilReference;
    applied.stencilValueMask = state.stencilValueMask;
  }
  if (!applied.valid || applied.stencilFail != state.stencilFail ||
      applied.stencilDepthFail != state.stencilDepthFail ||
      applied.stencilDepthPass != state.stencilDepthPass) {
    glStencilOp(state.stencilFail, state.stencilDepthFail, state.stencilDepthPass);
    applied.stencilFail = state.stencilFail;
    applied.stencilDepthFail = state.stencilDepthFail;
    applied.stencilDepthPass = state.stencilDepthPass;
  }
  setCapability(applied.dither, state.dither, GL_DITHER);
  setCapability(applied.scissorTest, state.scissorTest, GL_SCISSOR_TEST);
  if (!applied.valid || std::memcmp(applied.viewport, state.viewport, sizeof state.viewport)) {
    glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
    std::memcpy(applied.viewport, state.viewport, sizeof state.viewport);
  }
  if (!applied.valid ||
      std::memcmp(applied.scissorBox, state.scissorBox, sizeof state.scissorBox)) {
    glScissor(state.scissorBox[0], state.scissorBox[1], state.scissorBox[2], state.scissorBox[3]);
    std::memcpy(applied.scissorBox, state.scissorBox, sizeof state.scissorBox);
  }
  // Set last, because every comparison above must still see false on the first pass to be sent
  // unconditionally.
  applied.valid = true;
}

bool drawInit() {
  // Clears `valid` too, so the first draw sends the complete raster state to the context.
  applied = Applied{};
  // The zeroed `attributeEnabled` says every array is off, and bindAttributes trusts it without
  // looking at `valid`; this makes it true.
  for (int location = 0; location < attributeLocations; ++location)
    glDisableVertexAttribArray(location);
  glGenBuffers(1, &streamBuffer);
  begun = false;
  primitive.clear();
  compiling = 0;
  pendingDraws.clear();
  // Viewport and scissor box start from the context's own values. Otherwise the first
  // applyRasterState would send whatever `state` held, not the size of the surface.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  std::memcpy(state.viewport, viewport, sizeof viewport);
  glGetIntegerv(GL_SCISSOR_BOX, viewport);
  std::memcpy(state.scissorBox, viewport, sizeof viewport);
  currentGlesProgram = 0;
  // Buffer name 0 is never a real buffer, so it signals that none was created.
  return streamBuffer != 0;
}

// Deletes GL objects, so the context must still be current.
void drawShutdown() {
  for (auto& entry : lists)
    for (ListDraw& draw : entry.second.draws) glDeleteBuffers(1, &draw.buffer);
  lists.clear();
  // Starting again at 1 cannot clash with old lists, as all of them have just been removed.
  nextListName = 1;
  if (streamBuffer) glDeleteBuffers(1, &streamBuffer);
  streamBuffer = 0;
  shadersShutdown();
}

uint64_t& counterDraws() { return drawCount; }
uint64_t& counterVertices() { return vertexCount; }

}  // namespace fixedgl

using namespace fixedgl;

// ---- immediate mode ----------------------------------------------------------------------------------
void fixedglBegin(GLenum mode) {
  if (begun) unsupportedCall("glBegin", "between glBegin and glEnd");
  checkMode("glBegin", mode);
  begun = true;
  primitiveMode = mode;
  primitive.clear();
}

void fixedglEnd() {
  if (!begun) unsupportedCall("glEnd", "without glBegin");
  begun = false;
  if (compiling) {
    // Flat shading is decided when the list runs: keep the corners as they are.
    std::vector<Vertex> recorded;
    triangulate(primitive, primitiveMode, false, &recorded);
    // The same mask serves twice: what the list set itself is stored per vertex and also becomes
    // current after it runs. A list that sets normals but no colour is thus drawn in the colour
    // current at glCallList.
    recordDraw(std::move(recorded), compileSet, compileSet);
    return;
  }
  // Outside a list the shading model is already known, so flat colours are resolved before the
  // triangles are drawn.
  triangulate(primitive, primitiveMode, state.shadeModel == GL_FLAT, &triangles);
  drawVertices(triangles);
}

void fixedglVertex2f(GLfloat x, GLfloat y) { emitVertex("glVertex2f", x, y, 0.0f); }
void fixedglVertex3f(GLfloat x, GLfloat y, GLfloat z) { emitVertex("glVertex3f", x, y, z); }

void fixedglColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  float* color = colorTarget();
  color[0] = red;
  color[1] = green;
  color[2] = blue;
  color[3] = alpha;
  // Marks the colour as the list's own; without the bit, glCallList would use the current colour
  // instead.
  if (compiling) compileSet |= attributeColor;
}

void fixedglColor4fv(const GLfloat* rgba) { fixedglColor4f(rgba[0], rgba[1], rgba[2], rgba[3]); }

void fixedglNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  float* normal = normalTarget();
  normal[0] = x;
  normal[1] = y;
  normal[2] = z;
  if (compiling) compileSet |= attributeNormal;
}

void fixedglMultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
  if (unit < GL_TEXTURE0 || unit >= GL_TEXTURE0 + unitCount)
    unsupported("glMultiTexCoord2fARB", "texture unit", unit);
  // Checked above, so the index stays within the texCoord arrays and the shift below gives a valid
  // unit's bit.
  const int index = static_cast<int>(unit - GL_TEXTURE0);
  float* coord = texCoordTarget(index);
  coord[0] = s;
  coord[1] = t;
  // Two-component coordinates reset r and q to GL's defaults, so values from an earlier call do
  // not linger.
  coord[2] = 0.0f;
  coord[3] = 1.0f;
  if (compiling) compileSet |= attributeTexCoord0 << index;
}

void fixedglTexCoord2f(GLfloat s, GLfloat t) { fixedglMultiTexCoord2f(GL_TEXTURE0, s, t); }

// ---- client arrays ------------------------------------------------------------------------------------
void fixedglEnableClientState(GLenum array) {
  // Client state is never compiled: this and the pointer calls take effect at once, even between
  // glNewList and glEndList.
  requireOutsideBegin("glEnableClientState");
  switch (array) {
    case GL_VERTEX_ARRAY: client.vertex.enabled = true; return;
    case GL_NORMAL_ARRAY: client.normal.enabled = true; return;
    case GL_COLOR_ARRAY: client.color.enabled = true; return;
    // The unit is the one chosen for client arrays, which GL keeps apart from the active texture
    // unit.
    case GL_TEXTURE_COORD_ARRAY: client.texCoord[client.clientActiveUnit].enabled = true; return;
    default: unsupported("glEnableClientState", "array", array);
  }
}

void fixedglVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  // Sizes 2 and 3 only: a Vertex has no room for w.
  setArray("glVertexPointer", client.vertex, size, type, stride, pointer, 2, 3);
}
void fixedglNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
  // glNormalPointer has no size argument, since normals always have three components.
  setArray("glNormalPointer", client.normal, 3, type, stride, pointer, 3, 3);
}
void fixedglColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  setArray("glColorPointer", client.color, size, type, stride, pointer, 3, 4);
}
void fixedglTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  // No q coordinate: texture coordinates are projected per vertex, exact while q is 1.
  setArray("glTexCoordPointer", client.texCoord[client.clientActiveUnit], size, type, stride,
           pointer, 2, 3);
}

void fixedglDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  requireOutsideBegin("glDrawElements");
  // Narrower than checkMode: polygons are accepted from glBegin only.
  if (mode != GL_TRIANGLES && mode != GL_QUADS) unsupported("glDrawElements", "mode", mode);
  if (type != GL_UNSIGNED_INT && type != GL_UNSIGNED_SHORT)
    unsupported("glDrawElements", "index type", type);
  // fetchVertex reads the vertex array without testing whether it is enabled.
  if (!client.vertex.enabled) unsupportedCall("glDrawElements", "without a vertex array");
  if (count <= 0) return;
  // Turns a place in the index list into a vertex number, widening 16-bit indices so that the rest
  // sees one type.
  auto indexAt = [&](size_t i) -> uint32_t {
    return type == GL_UNSIGNED_INT ? static_cast<const uint32_t*>(indices)[i]
                                   : static_cast<const uint16_t*>(indices)[i];
  };
  const unsigned arrays = enabledArrays();
  if (compiling) {
    // The list keeps its own copy of the geometry, read now; attributes without an array come
    // from the current values when the list runs.
    std::vector<Vertex> vertices;
    // Gives attributes without an array defined contents in the buffer. They are not drawn from
    // there, because their bits are missing from `arrays`.
    Vertex base = currentVertex();
    forEachTriangle("glDrawElements", mode, static_cast<size_t>(count),
                    [&](size_t a, size_t b, size_t c, size_t) {
                      for (size_t corner : {a, b, c}) {
                        Vertex v = base;
                        fetchVertex(indexAt(corner), &v);
                        vertices.push_back(v);
                      }
                    },
                    true);
    // The 0 means that running this draw leaves the current values alone, unlike a recorded
    // glBegin and glEnd.
    recordDraw(std::move(vertices), arrays, 0);
    return;
  }
  // Comes after the compiling branch because the program matters only when drawing; glCallList
  // makes the same test when the list runs.
  if (state.userProgram) unsupportedCall("glDrawElements", "with a program of the caller's own");
  // Without a colour array every vertex has the current colour, so it need not be streamed.
  setConstantColor(client.color.enabled ? nullptr : state.color);
  const Program& program = prepare();
  int offsets[attributeLocations];
  const int stride = streamLayout(program, arrays, offsets);
  // Without a colour array all corners share one colour and flat shading changes nothing.
  const bool flat = state.shadeModel == GL_FLAT && client.color.enabled;
  stream.clear();
  size_t written = 0;
  // Reused for all corners: fetchVertex overwrites what has an array, and the rest keeps the
  // current values.
  Vertex v = currentVertex();
  forEachTriangle("glDrawElements", mode, static_cast<size_t>(count),
                  [&](size_t a, size_t b, size_t c, size_t provoking) {
                    float provokingColor[4];
                    if (flat) readArray(client.color, indexAt(provoking), provokingColor);
                    // Grown before the write pointer is taken, as resizing may move the storage.
                    stream.resize((written + 3) * stride);
                    for (size_t corner : {a, b, c}) {
                      fetchVertex(indexAt(corner), &v);
                      if (flat) std::memcpy(v.color, provokingColor, sizeof provokingColor);
                      writeVertex(&stream[written * stride], v, offsets);
                      ++written;
                    }
                  },
                  true);
  // Counts what was emitted, not `count`: five indices of quads make one quad, two triangles and
  // so six vertices, with the fifth index unused.
  uploadStream(written * stride);
  bindAttributes(program, streamBuffer, stride, offsets);
  drawTriangles(static_cast<GLsizei>(written));
}

// ---- display lists --------------------------------------------------------------------------------------
GLuint fixedglGenLists(GLsizei range) {
  requireOutsideList("glGenLists");
  if (range <= 0) return 0;
  // Names are consecutive and not reused before shutdown: a first call with range 3 returns 1 and
  // the next starts at 4.
  const GLuint first = nextListName;
  nextListName += static_cast<GLuint>(range);
  return first;
}

void fixedglNewList(GLuint list, GLenum mode) {
  requireOutsideBegin("glNewList");
  if (compiling) unsupportedCall("glNewList", "inside a display list");
  // GL_COMPILE_AND_EXECUTE is refused: geometry recorded here is never drawn while compiling.
  if (mode != GL_COMPILE) unsupported("glNewList", "mode", mode);
  if (list == 0) vornFatal("GLES 2 layer: glNewList with list 0");
  compiling = list;
  // Starts from the current values so that every recorded vertex is fully defined; compileSet
  // remembers which of them really belong to the list.
  compileCurrent = currentVertex();
  compileSet = 0;
  pendingDraws.clear();
}

void fixedglEndList() {
  if (!compiling) unsupportedCall("glEndList", "without glNewList");
  requireOutsideBegin("glEndList");
  List& list = lists[compiling];
  // Compiling a name again replaces its list, so the old draws' buffers are released first.
  for (ListDraw& draw : list.draws) glDeleteBuffers(1, &draw.buffer);
  list.draws.clear();
  for (auto& pending : pendingDraws) {
    ListDraw draw = pending.first;
    glGenBuffers(1, &draw.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, draw.buffer);
    // Stores whole Vertex records, including attributes the list never set, so that glCallList can
    // use the same offsets for every list. The program is not known yet, so a compact layout
    // cannot be chosen here.
    glBufferData(GL_ARRAY_BUFFER, pending.second.size() * sizeof(Vertex), pending.second.data(),
                 GL_STATIC_DRAW);
    list.draws.push_back(draw);
  }
  pendingDraws.clear();
  compiling = 0;
}

void fixedglCallList(GLuint name) {
  requireOutsideList("glCallList");
  requireOutsideBegin("glCallList");
  if (state.userProgram) unsupportedCall("glCallList", "with a program of the caller's own");
  auto found = lists.find(name);
  if (found == lists.end()) return;  // GL ignores a list that was never defined
  // The offsets 3, 7 and 10 and the stride 26 below are written out as numbers; this stops the
  // build if the size of Vertex changes. Reordering its members would not be caught.
  static_assert(sizeof(Vertex) == 26 * sizeof(float), "Vertex is packed floats");
  int offsets[attributeLocations];
  offsets[attributePosition] = 0;
  for (const ListDraw& draw : found->second.draws) {
    // The buffer is fixed, so provoking colours cannot be copied to the corners now. Lists whose
    // triangles each have a single colour look the same either way and are allowed.
    if (draw.flatColors && state.shadeModel == GL_FLAT)
      unsupportedCall("glCallList", "for a list of per-vertex colours with flat shading");
    offsets[attributeColorLocation] = (draw.perVertex & attributeColor) ? 3 : -1;
    offsets[attributeNormalLocation] = (draw.perVertex & attributeNormal) ? 7 : -1;
    // Coordinates follow position (3), colour (4) and normal (3), four floats to a unit: unit 0
    // starts at float 10 and unit 1 at 14.
    for (int u = 0; u < unitCount; ++u)
      offsets[attributeTexLocation + u] = (draw.perVertex & (attributeTexCoord0 << u)) ? 10 + 4 * u : -1;
    // Worked out again for each draw, because the draw before it in the same list may have changed
    // the current colour.
    setConstantColor((draw.perVertex & attributeColor) ? nullptr : state.color);
    const Program& program = prepare();
    bindAttributes(program, draw.buffer, 26, offsets);
    drawTriangles(draw.count);
    // After the draw, so that its values reach the next draw in the list and the calls after
    // glCallList, but not this draw itself.
    applyCurrentFromList(draw);
  }
}
