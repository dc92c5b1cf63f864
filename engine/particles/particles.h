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

void vornSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                float scaleV, float rotation, float alpha, DrawFlags flags);
void tintedSprite(const Texture* texture, float offsetU, float offsetV, float zoom, float scaleU,
                  float scaleV, float rotation, float red, float green, float blue, float alpha,
                  DrawFlags flags);
void grainOverlay();
