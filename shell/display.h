// The display: window and rendering context, opened from the chosen mode.
#pragma once

// Opens the first display (title "VORN"); false on any failure.
bool vornOpenDisplay(int fullscreenChoice, int depthBits, const char* title);
// Replaces the first display by a multisampled one (title "VORN (FSAA)"); false on failure.
bool vornOpenFsaaDisplay(int fullscreenChoice, int depthBits, const char* title);
void vornSwap();
// The orderly close: context, window, cursor, display mode. Safe to call with nothing open.
void vornCloseDisplay();
