// The compositor: the picture's full-view passes (the layers, the glow's first blur step, the
// glow's levels stacked over the view with the title and the grain on top) drawn in few passes
// with shaders of its own, or the fixed-function reference, draw by draw.
//
// Both ways give the same picture. The shaders do in registers what the fixed-function drawing
// does in the frame buffer: every layer's texel x colour is rounded to the frame buffer's 8
// bits, sums saturate at 1, a multiply rounds as Mesa's blending rounds it, so that the bytes
// match the draw-by-draw frames (a rare rounding tie aside). The fixed-function way needs only
// OpenGL 1.3 with four texture units; the shaders need OpenGL 2.0 (or OpenGL ES 2 / WebGL,
// through fixedgl/), and VORN_FIXED_FUNCTION=1 in the environment asks for the reference
// anyway (the tests draw both ways).
#pragma once
#include "engine/particles/particles.h"
#include "engine/render/framebuffers.h"
#include "engine/render/renderstate.h"

// Decides how frames are composed on the context now current and forgets any GL object of an
// earlier one; shader programs are made when first used. Called whenever a context is made (by
// whoever sets the frames up: the start-up, an offline session, once the capability checks
// have chosen the display that stays) and again after a lost context comes back.
void vornCompositorInit();
// Whether frames are composed with the compositor's shaders.
bool vornComposeWithShaders();
// When the context lacks shaders or frame buffer objects: one line saying what it lacks and
// how frames are composed instead (the start-up prints it); else null. Asking for the
// fixed-function stack (VORN_FIXED_FUNCTION) is no lack.
const char* vornCompositorPathNote();

// Draws the layers in order into the view (activeTarget's region, or the window's picture),
// which must be black (as vornResetState leaves it): the picture tintedSprite would draw, one
// layer after the other. Drawn one by one, layers that leave the picture unchanged are skipped;
// a pass keeps them (they add 0), so that its shape stays the same while they fade.
void vornComposeLayers(const SpriteLayer* layers, int count);

// The texels of `texture` that the layers (those that change the picture) can read, as a
// rectangle x, y, width, height of texels within the part of the texture that holds its
// picture; the rest of the texture does not reach the frame. False when that cannot be said
// (a layer reads the texture with repeating or mipmapped sampling): all of it may be read.
bool vornLayersReadRegion(const SpriteLayer* layers, int count, const Texture* texture,
                          int region[4]);

// The glow's chain: level 0 copied from the view, then every further level drawn from the one
// before through a ring of `taps` offset samples, radius texels of the level apart; the first
// step tinted by colour and, with square, multiplied by itself. The first step in one pass of
// the compositor's where it can (vornComposeBlurStep), the rest step by step (vornBlurStep).
void vornBlurChain(TargetChain* chain, int square, float radius, int taps, const float colour[4]);

// With shaders: the first step of vornBlurChain (level 1 from the picture in level 0: the taps,
// the tint and the square) in one pass into dst's region. False when the compositor does not
// draw it (no shaders, or more taps than a pass holds): the caller then draws it.
bool vornComposeBlurStep(const Texture* source, const Texture* destination, int square,
                         float radius, int taps, const float colour[4]);

// With shaders: vornDrawChain(chain, gain, flags), then the overlays (additive layers drawn over
// the glow) and the grain, in one pass over the window's picture (more when the driver has too
// few texture units for every level at once). Without shaders, the same draw by draw.
void vornDrawChainWithOverlays(TargetChain* chain, float gain, DrawFlags flags,
                               const SpriteLayer* overlays, int overlayCount,
                               const GrainPlacement& grain);

// For the tests: pass as if the driver had only this many texture units (0: all it has).
void vornCompositorLimitUnits(int units);

// What the compositor has done since start-up, for the tests: passes drawn with its shaders and
// programs it has built.
struct CompositorCounters {
  long shaderPasses;
  long programsBuilt;
};
CompositorCounters vornCompositorCounters();

// The GL programs (the compositor's, and with VORN_GLES those of the fixed-function layer) and the
// textures made since start-up. Nothing is made once the precalc and its warm-up are done: a
// program or a texture made in the middle of the piece would stall the frame it is made in.
struct GLObjectsMade {
  long programs;
  long textures;
};
GLObjectsMade vornGLObjectsMade();
