// The contact sheet (--contact-sheet FILE.png): 48 frames across the range (the whole song
// unless --start / --duration bound it) in 6 columns and 8 rows on a dark grey sheet, cell i
// showing the middle of the i-th of 48 equal spans, each labelled with its song time in
// patterns and in minutes:seconds. Rendered as a capture renders them, frame-exact.
#pragma once
#include "capture/offline.h"

// With the session open: renders the cells, writes the sheet, returns 0.
int offlineRunContactSheet(const OfflineRequest& request);
