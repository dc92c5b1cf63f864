// The warm-up after the precalc: one frame of every shape the piece takes, drawn off screen.
//
// A frame's GL programs follow from its shape alone: which of the optional layers its table
// holds (the spiral, the slides), whether the title is shown, whether the particle cloud is
// drawn. Layers that fade keep their place in the compositor's passes (a dark one adds 0), so
// fading never asks for a new program. The shapes are found on the song's beats, half a beat
// in, where the kick is low and the corona tubes show (they are left out on strong beats).
#include "engine/particles/particles.h"
#include "engine/render/loadingbar.h"
#include "engine/render/vecmath.h"
#include "music/songclock.h"
#include "platform/gl.h"
#include "production/production.h"
#include "production/scalars.h"
#include "shell/shell.h"

namespace {

// Past the song's last pattern (about 32.5): every window of the piece closes before it.
constexpr int patternsScanned = 34;
constexpr int beatsPerPattern = 16;

unsigned frameShape(float t) {
  return (spiralWindow(t) ? 1u : 0u) | (slideWindow(t) ? 2u : 0u) | (titleWindow(t) ? 4u : 0u) |
         (particleWindow(t) ? 8u : 0u);
}

// The song position of each frame the warm-up draws, in order: the first beat of each shape.
template <class Each>
int forEachShape(Each each) {
  unsigned seen = 0;
  int count = 0;
  for (int beat = 0; beat < patternsScanned * beatsPerPattern; ++beat) {
    const float t = (static_cast<float>(beat) + 0.5f) / beatsPerPattern;
    const unsigned shape = frameShape(t);
    if (seen & (1u << shape)) continue;
    seen |= 1u << shape;
    each(t);
    ++count;
  }
  return count;
}

}  // namespace

int productionWarmUpFrames() {
  return forEachShape([](float) {});
}

int productionWarmUp() {
  const uint32_t randomState = vornRandState;
  const bool spinTablesFilled = vornSpinTablesFilled();
  const float* const songSpectrum = spectrum;
  // A strong bass (level 1.024): the layers that follow it are lit, so each term's texture is
  // read as in the piece.
  static float litSpectrum[512];
  litSpectrum[0] = 0.008f;
  spectrum = litSpectrum;
  const int drawn = forEachShape([](float t) {
    productionFrameAt(t);
    // The driver finishes each program at its first draw: wait for it here, not in the piece.
    glFinish();
    // A loading step after each (the bar is full by now: later steps are clipped at its end),
    // which also gives a browser its turn between the frames.
    vornLoadingStep();
  });
  spectrum = songSpectrum;
  vornRandState = randomState;
  if (!spinTablesFilled) vornResetSpinTables();
  vornResetState();
  return drawn;
}
