// The display modes that the setup dialog lists and that the command line's full screen
// accepts, and the mode either starts with: one rule for both ways of choosing.
#pragma once
#include "platform/platform.h"

// The modes the dialog lists and full screen accepts: at least 640 wide, 32 bits per pixel, of
// any height (single-mode displays of 1920x1080 or 2560x1440 are common: virtual machines,
// remote desktops, many flat screens).
bool vornModeListed(const PlatformMode& mode);
// The mode to start with, as a position in modes[] (-1 when none is listed): the last listed
// 640x480 mode in enumeration order; where the display has none, the listed mode that is the
// desktop's current one (its size, and its refresh rate where a listed mode of that size has
// it; desktop may be null when unknown); failing that, the first listed mode.
int vornStartingMode(const PlatformMode* modes, int modeCount, const PlatformMode* desktop);
// The line on stderr when the command line's default meets a display without the 4-sample
// format (the dialog's note says the same: vornNoMultisampleNote).
extern const char* const vornNoMultisampleLine;
