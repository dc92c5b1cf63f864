// Private helpers shared by the texture module's source files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/textures/texture.h"

// Scratch bytes vornBuildMipmaps takes for a width x height image, alignment included, so that
// a creator can refuse an image whose mipmaps cannot be built before doing any other work.
uint64_t vornMipmapScratchBytes(int width, int height);

// A zero-initialised record, never freed (textures live as long as the process).
Texture* vornAllocTexture();

// The 16 normalised weights of the mipmap filter (windowed sinc), as vornBuildMipmaps uses them.
void vornMipmapKernel(float* weights);

// The n x n lens-blur kernel for a picture `width` texels wide (n = 2r + 4, r = trunc(width x
// fraction)), normalised, row-major; heap memory the caller frees.
float* vornBokehKernel(float fraction, int width, int* n);
