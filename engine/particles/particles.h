// Depth sort, billboard particles and full-view sprites.
#pragma once
#include <cstdint>

#include "engine/render/renderstate.h"

struct SortRecord {
  float key;
  int32_t value;
};
constexpr uint32_t sortCapacity = 100000;
extern SortRecord sortBuffer[sortCapacity];
void vornRadixsort(uint32_t count);

void vornParticles(const Vec3* positions, const float* sizes, const Vec3* colours, int count,
                   const Camera* camera, const Texture* texture, float focusRange, float sizeScale,
                   float colourScale, DrawFlags drawFlags);

// What every batch of one vornParticles call shares.
struct ParticleBatch {
  const Vec3* positions;
  const float* sizes;
  const Vec3* colours;
  const Texture* texture;  // a blur atlas
  float focusRange, sizeScale, colourScale;
  DrawFlags drawFlags;
  Vec3 right, up;  // billboard axes from the modelview
  // The distance in front of the eye of a point p: -(depthAxis . p + depthOffset), from the
  // modelview's third row.
  Vec3 depthAxis;
  float depthOffset;
  float eyeScale;  // the modelview's least scale across the billboards' plane
  // Pixels a unit of the billboards' plane covers at least, at distance 1 from the eye (0: not
  // known). With the atlas's footprint it lets each quad leave out the parts of its cells that
  // have no alpha at the mipmap levels its size on screen can choose.
  float pixelsPerUnit;
  // The depth buffer's value at eye z: depthUnits x (clipZ[0] z + clipZ[1]) / (clipW[0] z +
  // clipW[1]) in steps of its last bit (depthUnits 0: not known). With the drawing order
  // (sortedNumbers, sortedCount: vornParticleSetup's numbers) it tells particles drawn next to
  // one at the same depth.
  float depthUnits, clipZ[2], clipW[2];
  const int32_t* sortedNumbers;
  int sortedCount;
};
// The CPU half of vornParticles (no GL): depth keys, the sort, and the drawing order (numbers
// and keys, farthest first, into the caller's arrays of count entries).
ParticleBatch vornParticleSetup(const Vec3* positions, const float* sizes, const Vec3* colours,
                                int count, const Camera* camera, const Texture* texture,
                                float focusRange, float sizeScale, float colourScale,
                                DrawFlags drawFlags, const float modelview[16], int32_t* numbers,
                                float* keys);
// The geometry of one batch, in scratch memory taken by the call (the caller frees by mark).
struct ParticleGeometry {
  Vec3* corners;      // 4 per particle
  float* colours;     // RGBA per corner
  float* texcoords0;  // (u, v) per corner, the sharper cell
  float* texcoords1;  // (u, v) per corner, the next blurrier cell
  const uint32_t* indices;
  int indexCount;
};
void vornParticleGeometry(const ParticleBatch* batch, const int32_t* numbers, const float* keys,
                          int n, ParticleGeometry* out);
// The part of a particle's quad (as AtlasFootprint::reach gives it) that can show cells cell and
// nextCell of the batch's atlas, for a quad of sidePixels on screen (0 or less: the whole quad).
void vornParticleReach(const ParticleBatch* batch, int cell, int nextCell, float sidePixels,
                       float reach[4]);
// Draws at most 1024 particles, given their numbers and depth keys in drawing order.
void vornParticleBatch(const ParticleBatch* batch, const int32_t* numbers, const float* keys,
                       int n);
// One indexed GL_QUADS draw from client arrays: positions, unit-0 and unit-1 coordinates, RGBA.
void vornDrawQuads(const Vec3* corners, const float* texcoords0, const float* texcoords1,
                   const float* colours, const uint32_t* indices, int indexCount);
// The blur level of a depth key: |1 - key| / focusRange, 0 for keys at or behind the eye plane,
// at most 9.
float vornParticleBlurLevel(float key, float focusRange);

// The spin tables take 1024 draws from the shared generator on the first batch ever drawn.
// Offline renderers fill them at the generator state a full run would have had there.
bool vornSpinTablesFilled();
void vornFillSpinTables();   // from the current generator state, if not filled yet
void vornResetSpinTables();  // tests only: the next batch fills them again
int vornQuadIndexCount();    // entries of the shared quad index array (grows, never shrinks)

// ---- full-view sprites -----------------------------------------------------------------------
// The film grain's 256 x 256 noise texels (filled by the production's precalc).
extern Texture* grainTexture;
void vornSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                float scaleV, float rotation, float alpha, DrawFlags flags);
void tintedSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                  float scaleV, float rotation, float red, float green, float blue, float alpha,
                  DrawFlags flags);
void grainOverlay();

// One sprite as data: the texture window (as vornSprite places it), the colour the texels are
// multiplied by (GL limits each component to 0..1) and the flags. The production's layers are a
// table of these, which the compositor (engine/render/compositor.h) draws.
struct SpriteLayer {
  const Texture* texture;
  float offsetU, offsetV, zoom, scaleU, scaleV, rotation;
  float colour[4];
  DrawFlags flags;
};
// The layers tintedSprite and vornSprite draw, with their colour rules.
SpriteLayer vornTintedLayer(const Texture* texture, float offsetU, float offsetV, float zoom,
                            float scaleU, float scaleV, float rotation, float red, float green,
                            float blue, float alpha, DrawFlags flags);
SpriteLayer vornSpriteLayer(const Texture* texture, float offsetU, float offsetV, float zoom,
                            float scaleU, float scaleV, float rotation, float alpha,
                            DrawFlags flags);
// Draws one layer through the fixed-function pipeline (what tintedSprite does).
void vornDrawSpriteLayer(const SpriteLayer& layer);
// False when drawing the layer would leave the picture's colour as it is (an additive layer too
// dark to reach half a step of 8 bits, vornAdditiveColourShows): such draws are skipped.
bool vornLayerChangesPicture(const SpriteLayer& layer);

// A texture matrix computed on the CPU with GL's own arithmetic (column-major, as GL keeps it).
struct TextureMatrix {
  float m[16];
  void identity();
  void translate(float x, float y, float z);
  void scale(float x, float y, float z);
  void rotateZ(float degrees);
};
// The texture matrix a layer's sprite loads, and the factor its quad is stretched by vertically
// (4/3 when rotated, so that the turned picture still covers the view).
void vornSpriteTextureMatrix(const SpriteLayer& layer, TextureMatrix* matrix);
float vornSpriteStretch(const SpriteLayer& layer);

// Where this frame's grain lies: two draws from the shared generator (the offset) and the scale
// that gives one grain texel per window pixel. grainOverlay() is vornDrawGrain(vornGrainPlacement()).
struct GrainPlacement {
  float du, dv;
  float scaleU, scaleV;
};
GrainPlacement vornGrainPlacement();
void vornDrawGrain(const GrainPlacement& grain);
