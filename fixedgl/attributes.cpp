// The attribute stacks: glPushAttrib / glPopAttrib and glPushClientAttrib / glPopClientAttrib.
//
// A push keeps the whole state (and, for the texture group, the parameters of the bound
// textures) with its mask; a pop brings back every group the mask names. Which state a group
// holds is data: one record a group, listing the members of the state it brings back, as
// desktop GL groups them. An enable belongs to its own group and to the enable group alike.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fixedgl/internal.h"
#include "shell/errors.h"

namespace fixedgl {

namespace {

// One member of a state record that a group brings back: where it lies and how long it is. A
// unit's member lies in units[0] and is brought back for every unit that can be bound.
struct Member {
  size_t offset, size;
  bool perUnit;
};
#define STATE(member) Member{offsetof(ServerState, member), sizeof(ServerState::member), false}
#define UNIT(member)                                                                      \
  Member{offsetof(ServerState, units) + offsetof(UnitState, member), sizeof(UnitState::member), \
         true}
#define CLIENT(member) Member{offsetof(ClientState, member), sizeof(ClientState::member), false}

struct Group {
  GLbitfield bit;
  std::initializer_list<Member> members;
};

const Group serverGroups[] = {
    {GL_CURRENT_BIT, {STATE(color), STATE(normal), STATE(texCoord)}},
    {GL_ENABLE_BIT,
     {STATE(blend), STATE(alphaTest), STATE(cullFace), STATE(depthTest), STATE(stencilTest),
      STATE(fog), STATE(normalize), STATE(dither), STATE(scissorTest), STATE(polygonSmooth),
      STATE(multisample), UNIT(texture2D), UNIT(generateS), UNIT(generateT)}},
    {GL_POLYGON_BIT, {STATE(cullFace), STATE(cullMode), STATE(frontFace), STATE(polygonSmooth)}},
    {GL_COLOR_BUFFER_BIT,
     {STATE(alphaTest), STATE(alphaFunction), STATE(alphaReference), STATE(blend),
      STATE(blendSource), STATE(blendDestination), STATE(dither), STATE(colorMask),
      STATE(clearColor)}},
    {GL_DEPTH_BUFFER_BIT,
     {STATE(depthTest), STATE(depthFunction), STATE(depthMask), STATE(clearDepth)}},
    {GL_STENCIL_BUFFER_BIT,
     {STATE(stencilTest), STATE(stencilFunction), STATE(stencilReference),
      STATE(stencilValueMask), STATE(stencilFail), STATE(stencilDepthFail),
      STATE(stencilDepthPass)}},
    {GL_VIEWPORT_BIT, {STATE(viewport)}},
    {GL_LIGHTING_BIT,
     {STATE(shadeModel), STATE(materialAmbient), STATE(materialDiffuse), STATE(materialSpecular),
      STATE(materialEmission), STATE(materialShininess)}},
    {GL_FOG_BIT,
     {STATE(fog), STATE(fogMode), STATE(fogColor), STATE(fogStart), STATE(fogEnd),
      STATE(fogDensity)}},
    {GL_HINT_BIT, {STATE(perspectiveHint), STATE(fogHint)}},
    {GL_TRANSFORM_BIT, {STATE(matrixMode), STATE(normalize)}},
    // The texture group also holds the parameters of the textures that were bound: brought
    // back after the units, in fixedglPopAttrib.
    {GL_TEXTURE_BIT,
     {STATE(activeUnit), Member{offsetof(ServerState, units), sizeof(UnitState), true}}},
};

const Group clientGroups[] = {
    {GL_CLIENT_VERTEX_ARRAY_BIT,
     {CLIENT(vertex), CLIENT(normal), CLIENT(color), CLIENT(texCoord), CLIENT(clientActiveUnit)}},
    {GL_CLIENT_PIXEL_STORE_BIT,
     {CLIENT(packAlignment), CLIENT(unpackAlignment), CLIENT(unpackRowLength)}},
};

#undef STATE
#undef UNIT
#undef CLIENT

// Copies the members of every group in mask from `saved` into `current`.
template <typename State, size_t groupCount>
void restoreGroups(const Group (&groups)[groupCount], GLbitfield mask, const State& saved,
                   State* current) {
  const char* from = reinterpret_cast<const char*>(&saved);
  char* to = reinterpret_cast<char*>(current);
  for (const Group& group : groups) {
    if (!(mask & group.bit)) continue;
    for (const Member& member : group.members) {
      const int copies = member.perUnit ? bindableUnits : 1;
      for (int u = 0; u < copies; ++u) {
        const size_t at = member.offset + static_cast<size_t>(u) * sizeof(UnitState);
        std::memcpy(to + at, from + at, member.size);
      }
    }
  }
}

struct SavedAttributes {
  GLbitfield mask;
  ServerState saved;
  GLuint boundTexture[bindingUnitCount];
  GLint textureParameters[bindingUnitCount][4];
};
std::vector<SavedAttributes> attributeStack;
struct SavedClient {
  GLbitfield mask;
  ClientState saved;
};
std::vector<SavedClient> clientStack;
constexpr size_t attributeStackDepth = 16;

}  // namespace

void clearAttributeStacks() {
  attributeStack.clear();
  clientStack.clear();
}

}  // namespace fixedgl

using namespace fixedgl;

void fixedglPushAttrib(GLbitfield mask) {
  requireOutsideList("glPushAttrib");
  requireOutsideBegin("glPushAttrib");
  if (attributeStack.size() >= attributeStackDepth)
    vornFatal("GLES 2 layer: glPushAttrib: the attribute stack is full");
  SavedAttributes entry;
  entry.mask = mask;
  entry.saved = state;
  for (int u = 0; u < bindableUnits; ++u) {
    entry.boundTexture[u] = state.units[u].binding;
    textureSaveParameters(state.units[u].binding, entry.textureParameters[u]);
  }
  attributeStack.push_back(entry);
}

void fixedglPopAttrib() {
  requireOutsideList("glPopAttrib");
  requireOutsideBegin("glPopAttrib");
  if (attributeStack.empty()) vornFatal("GLES 2 layer: glPopAttrib: the attribute stack is empty");
  const SavedAttributes entry = attributeStack.back();
  attributeStack.pop_back();
  restoreGroups(serverGroups, entry.mask, entry.saved, &state);
  if (entry.mask & GL_TEXTURE_BIT) {
    for (int u = 0; u < bindableUnits; ++u)
      textureRestoreParameters(entry.boundTexture[u], entry.textureParameters[u]);
    rebindTextures();
  }
}

void fixedglPushClientAttrib(GLbitfield mask) {
  requireOutsideBegin("glPushClientAttrib");
  if (clientStack.size() >= attributeStackDepth)
    vornFatal("GLES 2 layer: glPushClientAttrib: the client attribute stack is full");
  clientStack.push_back(SavedClient{mask, client});
}

void fixedglPopClientAttrib() {
  requireOutsideBegin("glPopClientAttrib");
  if (clientStack.empty())
    vornFatal("GLES 2 layer: glPopClientAttrib: the client attribute stack is empty");
  const SavedClient entry = clientStack.back();
  clientStack.pop_back();
  restoreGroups(clientGroups, entry.mask, entry.saved, &client);
  if (entry.mask & GL_CLIENT_PIXEL_STORE_BIT)
    glPixelStorei(GL_PACK_ALIGNMENT, client.packAlignment);
}
