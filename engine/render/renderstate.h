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
void vornBlurChain(TargetChain* chain, int square, float radius, int taps, const float colour[4]);
void vornDrawChain(TargetChain* chain, float gain, DrawFlags flags);

// Fog.
void vornLinearFog(const float colour[4], float start, float end);
