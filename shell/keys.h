// The display window's event handling: the keys and the closing of the window.
#pragma once
#include "platform/platform.h"

// Called by the main loop for every event it takes, after it has counted a quit event.
// Escape is a quit request; closing the display window queues a quit (except while the first
// display is being replaced by the multisampled one).
void vornHandleEvent(const PlatformEvent& event);
