// The production's numbers: pure functions of the song position (and the spectrum) that the
// timeline, the tunnel scene and the particle cloud turn into pictures.
//
// Precision contract: t and the scene time arrive as floats; every expression that mixes them
// with a double constant (t * 0.125, sin(...), ...) is evaluated in double precision and the
// result is rounded to float once, where the value is stored. Tests check these bit-for-bit
// against the same rule, so keep the evaluation order when editing.
#pragma once
#include "engine/render/renderstate.h"
#include "engine/render/vecmath.h"

// ---- timeline scalars --------------------------------------------------------------------

// From bins 0..3 of the spectrum: raw = 128*b0 + b1 + 0.5*b2 - b3; halved above 1.5, then
// divided by 2.5 above 1.75, and 0.3 when negative.
float bassLevel(const float* spectrum);

// (frac(t/8) * frac(t/4))^3: restarts every 4 patterns, near 1 just before patterns 8, 16, ...
float phraseCurve(float t);

// The beat envelope; the first matching window decides (intro, swells, ramp, normal play).
float beatPulse(float t);

// The scene's clock: t pushed ahead on strong beats late in a phrase.
float sceneTime(float t, float beatPulse, float phraseCurve);

// 1.5 * beatPulse^2.
float kick(float beatPulse);

// 1 - s * (frac(t/16)^2 + phraseCurve), s = +1 on even quarter beats, -1 on odd ones.
float jitter(float t, float phraseCurve);

// ---- layer arguments ---------------------------------------------------------------------

// Layer 4's tint: red and blue swap every two beats.
float layer4Red(float t);
float layer4Blue(float t);
// Layers 6 and 7: violet copies in quadrature, fading out towards pattern 32.
float layer6Alpha(float t, float bassLevel);
float layer7Alpha(float t, float bassLevel);
// Layer 8, the spiral: open in [12, 16) and [20, 30); its alpha can be negative (adds nothing).
bool spiralWindow(float t);
float spiralAlpha(float t);
// Layer 9, the slides: open when trunc(2t) mod 8 == 4; a new slide on every beat.
bool slideWindow(float t);
int slideIndex(float t);
float slideAlpha(float t);
// Layer 10: the green copy fading in over the song, (t/32)^2.
float greenCopyAlpha(float t);
// Layer 11, the title: open in [1, 3), fading in over one pattern and out over the next.
bool titleWindow(float t);
float titleAlpha(float t);

// ---- tunnel scene ------------------------------------------------------------------------

// Sets the fields the tunnel scene changes on a default camera: the trembling eye, the target,
// clipping distances, the field of view widening over every 12 patterns, the 45 degree roll.
void tunnelCamera(Camera* camera, float sceneTime, float t);
// 2.25 * (0.25 - 0.0625 * (1 - frac(16a))^2): the shell's brightness across a beat.
float beatShade(float sceneTime);
// The scene draws the particle cloud in [4, 8), [12, 16.025) and [20, 32].
bool particleWindow(float t);

// ---- particle cloud ----------------------------------------------------------------------

constexpr int particleGrid = 20;
constexpr int particleCount = particleGrid * particleGrid * particleGrid;

// The cycle scalars of the cloud at scene time a: s' (0 during the first 1/64 of every
// 4 units), the wobble w and the ease e6.
struct CloudPhase {
  float s, w, e6;
};
CloudPhase cloudPhase(float sceneTime);

// Every particle's position, size and grey level at scene time a, in lattice order
// (X outer, Y middle, Z inner). A pure function: the same a gives the same cloud.
void computeParticleCloud(float sceneTime, Vec3* positions, float* sizes, Vec3* colours);
