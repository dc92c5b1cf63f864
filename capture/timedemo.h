// The timedemo (--timedemo): the range played on a fixed grid (10 fps unless --fps says
// otherwise) as fast as the machine draws it, without a display to wait for, then on stdout
// the frames, the seconds and the frames per second, the split of a frame's time (the scene
// pass, the layers and the glow, the rest) and the precalc's seconds.
#pragma once
#include "capture/offline.h"

// With the session open: plays the range, prints the figures, returns 0.
int offlineRunTimedemo(const OfflineRequest& request);
