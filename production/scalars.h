// The production's numbers: pure functions of the song position (and the spectrum) that the
// timeline, the tunnel scene and the particle cloud turn into pictures.
//
// Precision contract: t and the scene time arrive as floats; every expression that mixes them
// with a double constant (t * 0.125, sin(...), ...) is evaluated in double precision and the
// result is rounded to float once, where the value is stored. Tests check these bit-for-bit
// against the same rule, so keep the evaluation order when editing.
#pragma once
#include <cstdint>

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

// ---- fewer flashes -----------------------------------------------------------------------
// The version with fewer flashes (fewerFlashes) limits the three things that flash, each a pure
// function of the song position like everything else here, so a frame is the same live, alone
// and in any capture.

// The bass level smoothed over one beat of song (60 / 130 s) centred on the audible frame: the
// root mean square of bassLevel of the spectra ending at gentleBassTaps frames spread evenly
// across the beat (the layers' light goes with about the square of the level, so its mean over
// the song stays). The
// beat holds four of the bass line's sixteenth notes, so its pulse and the frame-to-frame
// flicker of the 1024-sample spectrum both average out, and the level follows the music's
// loudness from one bar to the next. `stereo` holds the song's frameCount frames; frames
// outside the song count as silence.
constexpr int gentleBassTaps = 32;
float gentleBassLevel(const int16_t* stereo, int64_t frameCount, int64_t frame);
// The frames gentleBassLevel reads around `frame`: [frame + first, frame + first + count).
void gentleBassSpan(int64_t* first, int64_t* count);

// The spiral's alpha with its flash capped at gentleSpiralCap (the normal one peaks at 1.5).
constexpr float gentleSpiralCap = 0.12f;
float gentleSpiralAlpha(float t);
// The slides' alpha with their flash on every beat capped at gentleSlideCap (normally 0.75).
constexpr float gentleSlideCap = 0.12f;
float gentleSlideAlpha(float t);

// The kick with a shallower beat: 0.994 x (0.75 + 0.25 x beatPulse)^2. In normal play the kick
// falls to a quarter across every beat, and with it the shell's, the tubes' and the cloud's
// brightness: the whole picture blinks with the beat. Here it falls by a quarter; over a beat
// of normal play its mean stays that of the kick (0.875).
float gentleKick(float beatPulse);
// The jitter with its jump on every quarter beat eased: the normal jitter's sign (+1 on even
// quarter beats, -1 on odd ones) turns from the last quarter beat's to this one's along a
// smoothstep over the first gentleJitterEase of the quarter beat, and is the normal one for the
// rest of it. The jump turns the spinning copy (layer 4) by up to hundreds of degrees and
// shifts the coloured copies 8.7 times a second; eased, the copy sweeps there instead of
// jumping, and the frame is the normal one for the second half of every quarter beat.
constexpr double gentleJitterEase = 0.5;
float gentleJitter(float t, float phraseCurve);
// What the cloud's brightness follows instead of the kick: the kick's mean over a beat of
// normal play, 1.5 x (1 - 1/2 + 1/12).
constexpr float gentleCloudKick = 0.875f;

// The factor a dust sprite's size and grey are scaled by so that it fades before it reaches the
// camera: 1 while the sprite's side (2 x size) covers at most gentleSpriteCover of the picture's
// height at its distance along the viewing axis, then (gentleSpriteCover / cover)^2, so that it
// shrinks and darkens away as it comes nearer (the cloud is alpha-blended: a sprite darkened
// alone would black out what lies behind it); 0 at or behind the eye. tanHalfFov: the tangent
// of half the vertical field of view.
constexpr float gentleSpriteCover = 0.45f;
float gentleSpriteFade(float size, float distance, float tanHalfFov);
// The factor a cube of the arms is scaled by so that it shrinks away before it reaches the
// camera: 1 while its nearest point (its centre's distance less its largest half extent) is
// at least gentleCubeDistance in front of the eye, falling linearly to 0 at the eye.
constexpr float gentleCubeDistance = 2.0f;
float gentleCubeFade(float centreDistance, float halfExtent);

// The glow's chain halves the picture from level to level down to a pixel, so a larger picture
// has more levels, and its coarsest ones spread a bright sprite over the whole screen (a flash
// across most of the picture; captures of 640x360 flashed where 160x90 ones did not). With
// fewer flashes the glow keeps levels 0 to gentleGlowLevels - 1 only, down to a sixteenth of
// the picture each way, at every size: the whole-screen wash goes, the glow near bright parts
// stays (the frames' mean brightness falls by about a twentieth).
constexpr int gentleGlowLevels = 5;
