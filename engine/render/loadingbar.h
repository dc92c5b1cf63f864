// The loading bar of the start-up: every asset the precalc makes (a texture, a mesh, a render
// target) is one step, drawn across the window's picture and shown at once, until the music
// has started (playbackStarted); loadingSteps counts the steps drawn.
#pragma once

void vornLoadingStep();
