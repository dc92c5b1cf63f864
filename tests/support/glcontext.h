// A real Mesa GL context for tests, with no X server (SDL's offscreen driver, EGL).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/textures/texture.h"

// Opens (once per process) a hidden window of the given size with a current GL context and the
// multitexture entry points fetched. Later calls with another size re-create it.
void vornTestGLContext(int width = 64, int height = 64);

// Chooses the way frames are composed (the compositor's shaders, or the fixed-function drawing),
// as VORN_FIXED_FUNCTION chooses it at start-up, and re-initialises the compositor.
void vornTestComposeWithShaders(bool shaders);

// A side x side texture (unmipmapped, repeating) from RGBA8 texels, bottom row first.
Texture vornTestTexture(const std::vector<uint8_t>& rgba, int side);

// Reads the bound frame buffer as RGBA8, bottom row first (GL's order).
std::vector<uint8_t> vornTestReadPixels(int x, int y, int width, int height);

// Writes an RGBA8 image (top row first) to a PNG file, for looking at what a test rendered.
void vornTestWritePng(const std::string& path, const uint8_t* rgba, int width, int height);

// A path under the build tree for test outputs (pictures to look at), created on demand.
std::string vornTestOutputPath(const std::string& name);
