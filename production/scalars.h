// The timeline's per-frame scalars: pure functions of the song position and the spectrum.
#pragma once

// From bins 0..3 of the spectrum: raw = 128*b0 + b1 + 0.5*b2 - b3; halved above 1.5, then
// divided by 2.5 above 1.75, and 0.3 when negative.
float bassLevel(const float* spectrum);
