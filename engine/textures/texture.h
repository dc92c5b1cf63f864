// Texture records, creation, sampling and texture-unit set-up, image loading, filters and
// generated textures.
#pragma once
#include <cstdint>

#include "engine/render/vecmath.h"

// One 32-bit option word passed to every bind and draw: texture bits (filtering, clamping,
// coordinate generation, mipmaps) and render-state bits (engine/render/renderstate.h).
typedef uint32_t DrawFlags;

struct AtlasFootprint;

struct Texture {
  unsigned id;                   // GL texture name
  float scaleS, scaleT, scaleR;  // loaded into the texture matrix when bound on its own
  int width, height;             // level-0 size in texels
  DrawFlags flags;               // the texture's own bits, ORed into the caller's at bind time
  // A render target: scaleS x scaleT is then the share of the texture its picture fills.
  bool renderTarget;
  // A render target drawn by full-view passes alone (no depth buffer, no multisampling): where
  // the compositor can, those passes draw into the texture itself (vornDrawsIntoTarget).
  bool passTarget;
  // A blur atlas: where its cells can be seen at all (null for other textures).
  const AtlasFootprint* footprint;
};

// Where a blur atlas's cells have alpha above 0, so that a particle's quad can leave out what
// the alpha test would discard anyway. reach[c][L] holds the part of cell c (fractions of the
// cell from its corner 0: a0 and a1 across towards corner 1, b0 and b1 down towards corner 3)
// outside which no sample of mipmap levels 0 to L has alpha above 0, linear filtering and the
// neighbouring cells included; an empty part has a0 > a1.
struct AtlasFootprint {
  static constexpr int cells = 10, maxLevels = 16;
  int levels;                // mipmap levels described (level 0 onwards)
  float cellTexels[cells];   // each cell's side at level 0, in texels
  float reach[cells][maxLevels][4];
};

struct TargetChain {
  int count;        // usable levels
  Texture* levels;  // room for 16; level k is half of level k-1 each way
};

constexpr DrawFlags textureFlagMask = 0x08000020u;

// ---- records and creation --------------------------------------------------------------
unsigned vornTargetFormat();  // GL_RGBA8 with 32 frame-buffer bits, else GL_RGB8
// A new texture name (glGenTextures), counted: the piece makes no texture once its precalc and
// warm-up are done, and vornTexturesMade() lets a test or the timedemo show it.
void vornGenTexture(unsigned* name);
long vornTexturesMade();
// Into the bound texture. levelBuilt, when given, sees every level as it is uploaded.
void vornBuildMipmaps(int width, int height, uint8_t* rgba,
                      void (*levelBuilt)(int level, int width, int height, const uint8_t* rgba,
                                         void* context) = nullptr,
                      void* context = nullptr);
// renderTexWidth x renderTexHeight for the picture (vornPicture's width x height):
// each side the next power of two. A picture the driver's texture or viewport limits cannot hold
// is a fatal error naming the size and the limit.
void vornSetRenderTextureSize();
int vornRenderTextureSide(int pixels);  // 1 -> 1, else vornPow2Ceil; 0 when out of range
// Makes target (a texture name first, when it has none) an empty, black render target of
// width x height texels whose picture is the share scaleS x scaleT of it.
void vornSetUpTarget(Texture* target, int width, int height, float scaleS, float scaleT,
                     DrawFlags flags);
Texture* vornCreateRenderTarget();
TargetChain* vornCreateTargetChain();  // levels while their picture is at least 1x1 pixel
// A target or chain made again, empty, for the picture as it is now (after
// vornSetRenderTextureSize), on the texture names it has: a display that changes size while
// playing. A chain that needs more levels than it had gets new textures for them. No loading
// step.
void vornFitRenderTarget(Texture* target);
void vornFitTargetChain(TargetChain* chain);

// Row helpers shared with the filters (single precision throughout).
float vornSinc(float x);
void vornNormalizeWeights(float* weights, int n);
void vornRowToLinear(float* out, const uint8_t* source, int stride, int n, bool gamma, bool boost);
void vornRowFromLinear(uint8_t* destination, int stride, const float* values, int n, bool gamma);
void vornAccumulateRow(float* acc, const float* source, int n, const float* weights, int k);
void vornAddScaledRow(float* acc, const float* source, int n, float weight);

// ---- sampling and units ----------------------------------------------------------------
void vornTextureSampling(DrawFlags flags);
// Only the bound texture's filters and wrapping from the flags (no coordinate generation, which
// belongs to a fixed-function unit): what a shader's sampler needs.
void vornTextureParameters(DrawFlags flags);
void vornBindTexture(const Texture* texture, DrawFlags flags);
void vornBindCrossfade(const Texture* texture, DrawFlags flags);
// A new GL context is current: what the bindings made in the one before is not in it.
void vornBindingsNewContext();
void vornBindTextureBlend(const Texture* a, DrawFlags flagsA, const Texture* b, DrawFlags flagsB,
                          DrawFlags mode);

// ---- image files -----------------------------------------------------------------------
uint8_t* vornLoadJpeg(const char* path, int* width, int* height);  // RGB, heap (free())
Texture* vornTextureFromFile(const char* path, Vec3 scale, DrawFlags flags);

// ---- filters ---------------------------------------------------------------------------
void vornBokehBlur(const uint8_t* source, uint8_t* destination, float fraction, int width,
                   int height);
void vornHalveImage(uint8_t* rgba, int newWidth, int newHeight);

// ---- generated textures ----------------------------------------------------------------
extern const float blurAtlasQuads[80];  // ten cells x four (u, v) corners
Texture* vornBlurAtlas(const char* colourPath, const char* alphaPath, float blurScale,
                       DrawFlags flags);
Texture* vornNoiseTexture(int width, int height, DrawFlags flags);
Texture* vornSolidTexture(int width, int height, int red, int green, int blue, int alpha,
                          Vec3 scale, DrawFlags flags);
