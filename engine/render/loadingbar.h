// The loading bar of the start-up: every asset the precalc makes (a texture, a mesh, a render
// target) is one step, drawn across the window's picture and shown at once, until the music
// has started (playbackStarted); loadingSteps counts the steps drawn.
#pragma once

// The bar's width in steps: the precalc's own (the start-up's two spare textures included)
// fill it; the warm-up's steps after it are clipped at its end.
constexpr int loadingBarSteps = 29;
// The steps the start-up draws in all, the warm-up's included: set by the start-up before the
// precalc (a page shows loadingSteps of it as its progress).
extern int loadingStepsInAll;

void vornLoadingStep();
