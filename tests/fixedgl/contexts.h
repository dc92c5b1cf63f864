// Two contexts on one EGL pbuffer of Mesa's: desktop OpenGL (the reference the layer is held to)
// and OpenGL ES 2 with the fixed-function layer on it. No window system: the surfaceless
// platform, so the tests run without an X server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Opens both contexts once per process (a failure is reported through the returned text; empty
// means ready).
std::string openSceneContexts(int width, int height);
void useDesktopContext();
void useLayerContext();
