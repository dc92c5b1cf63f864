// Render state, projections and cameras.
#pragma once
#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"

struct Camera {
  Vec3 eye, target, up;
  Vec3 shift;  // x, y move the finished picture in normalised device units; z unused
  float nearDistance, farDistance;
  float fov;   // vertical, degrees
  float roll;  // degrees about the viewing axis
};

// The render target currently drawn into, or nullptr for the window.
extern Texture* activeTarget;

void vornSetDrawFlags(DrawFlags flags);
// Whether an additive draw (GL_ONE, GL_ONE) of texels times this colour can change the
// picture's colour at all; when it cannot, the draw is skipped and the frame's bytes are the
// same. (Only the alpha channel, which no blend of the frame reads, may then differ where the
// frame buffer keeps one.)
bool vornAdditiveColourShows(float red, float green, float blue);
void vornResetState();
void vornViewport();
void vornOrtho();
void vornPerspective(float fov, float shiftX, float shiftY, float nearDistance, float farDistance,
                     float roll);
Camera vornCameraDefault(float distance);
void vornCameraApply(const Camera* camera);
void vornFullQuad();
void vornBegin2D(DrawFlags flags);
void vornPushAll();
void vornPopAll();

// Render targets and the glow.
void vornCopyToTexture(Texture* target);
// Only the texels x, y, width, height of the target's picture, from the same place in the back
// buffer (nothing when the region is empty).
void vornCopyRegionToTexture(Texture* target, const int region[4]);
// Step i of the glow's chain drawn the fixed-function way, draw by draw: level i + 1 (which must
// be activeTarget, between vornPushAll and vornPopAll) from level i through the ring of taps,
// tinted and squared on the first step (vornBlurChain in engine/render/compositor.h).
void vornBlurStep(TargetChain* chain, int i, int square, float radius, int taps,
                  const float colour[4]);
void vornDrawChain(TargetChain* chain, float gain, DrawFlags flags);
// Levels first to count - 1 added over the view (the window's picture) as vornDrawChain adds
// them, without clearing: the rest of a stack a pass of the compositor began.
void vornDrawChainLevels(TargetChain* chain, int first, float gain, DrawFlags flags);
// Tap j of the blur's ring of taps: the texture-coordinate offset, radius texels of destination.
void vornBlurTapOffset(int j, int taps, float radius, const Texture* destination, float* du,
                       float* dv);

// Fog.
void vornLinearFog(const float colour[4], float start, float end);
