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

void vornSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                float scaleV, float rotation, float alpha, DrawFlags flags);
void tintedSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                  float scaleV, float rotation, float red, float green, float blue, float alpha,
                  DrawFlags flags);
void grainOverlay();
