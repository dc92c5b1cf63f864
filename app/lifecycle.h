// The program's lifecycle, wired from the top: the setup dialog (or the command line's
// choices), the display, the production's precalc, the main loop, the shutdown.
#pragma once

// The choices, the display and the capability checks, the compositor on the display that
// stays, the two spare textures.
void vornSetup();
// vornSetup, the precalc, one black frame, then the music started.
void vornInit();
// One frame of the production, swapped and checked for GL errors.
void vornFrame();
void vornShutdown();
// Until quitRequests is nonzero: take one event if there is one, else draw one frame.
void vornMainLoop();
