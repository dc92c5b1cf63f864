// Drawing into the pass targets directly, through frame buffer objects, where the compositor
// has chosen to (vornTargetFramebuffersInit); otherwise a target's picture is drawn in the
// back buffer and copied into its texture.
#pragma once
#include "engine/textures/texture.h"

// Forgets the frame buffers of an earlier context and draws into targets directly from now on
// if use is true: called by the compositor's set-up on each new context.
void vornTargetFramebuffersInit(bool use);
// Draws no target directly from now on (the window's frame buffer bound again if a target's
// is): the fixed-function reference that takes over when a shader does not build keeps the
// copies.
void vornStopDirectTargets();

// Where the driver can draw into textures (frame buffer objects) and frames are composed with
// the compositor's shaders, a pass target (Texture::passTarget: the glow chain's levels and the
// glow's sum) is drawn into directly: vornViewport binds the target's own frame buffer, and the
// copy from the back buffer is left out. Each copy waits for everything drawn before it (on a
// rasterizer that runs on the processor, its threads stand idle meanwhile); without them the
// glow's passes follow one another unbroken. The picture is the same; the fixed-function
// reference keeps the copies.
bool vornDrawsIntoTarget(const Texture* target);
// Binds the frame buffer drawing for target goes to: its own where it is drawn into directly,
// else the window's (the back buffer, where a target's picture is drawn to be copied).
void vornBindTargetFramebuffer(const Texture* target);
// Stops drawing into targets directly, or goes on doing so: a step that reads the target it
// draws (the glow's square drawn without shaders) draws in the back buffer and copies.
void vornSuspendDirectTargets(bool suspended);
