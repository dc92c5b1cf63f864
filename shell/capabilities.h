// Graphics capabilities: the required extensions and texture units, the multitexture entry
// points, the optional multisampled display, true colour, and the wrap mode for clamping.
#pragma once

// The wrap mode used for clamped textures: GL_CLAMP (0x2900) until vornCheckVisual chooses
// GL_CLAMP_TO_EDGE (0x812F) on GL 1.2 or later.
extern unsigned clampWrapMode;

// Whether the current context's extension string lists name as a whole entry: 1 or 0.
int vornHasExtension(const char* name);
// The same test on a given extension string (blank-separated entries; null gives 0).
int vornExtensionListed(const char* extensions, const char* name);
void* vornGetProc(const char* name);

// Start-up checks, in this order, with the first display's context current. The extension
// check may replace the display by the multisampled one when fsaaEnabled is 1.
void vornCheckExtensions();
void vornCheckVisual();

// The wrap mode a GL_VERSION string calls for: "major.minor" of 1.2 or later gives
// GL_CLAMP_TO_EDGE, anything else (older, or not two numbers with a point) GL_CLAMP.
unsigned vornWrapModeForVersion(const char* version);
