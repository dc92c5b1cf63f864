// The JPEG decoders behind vornLoadJpeg: libjpeg on Linux, stb_image on Windows (where Debian
// has no libjpeg build). Both read the whole picture as RGB (greyscale pictures too) into a heap
// buffer, and both end with the same fatal texts for the same damaged files:
//   a missing file                 error opening file: PATH
//   an empty file                  error decoding image PATH: Empty input file
//   not a JPEG file                error decoding image PATH: Not a JPEG file: starts with 0x.. 0x..
//   a file cut short               error decoding image PATH: Premature end of JPEG file
//   CMYK or YCCK                   error decoding image PATH: CMYK pictures are not supported, ...
//   a side above jpegMaxSide       error decoding image PATH: WxH is too large (...)
// Damage inside the compressed data is reported in each library's own words.
#pragma once
#include <cstdint>

// The largest picture side accepted: far beyond any picture of the production, small enough that
// every buffer size derived from it fits comfortably.
constexpr int jpegMaxSide = 16384;

uint8_t* vornLoadJpegLibjpeg(const char* path, int* width, int* height);
uint8_t* vornLoadJpegStb(const char* path, int* width, int* height);
