// Writing a PNG file for the build's generators (the icon, the dialog's picture): 8 bits a
// channel, RGB or RGBA, compression level 9, no interlacing and no time chunk, so that the same
// pixels give the same bytes on every run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Writes a width x height picture to `path`: row(y), top row first, gives width * 3 bytes (RGB)
// or width * 4 (RGBA) that stay valid until the next call. The file is written as path + ".tmp"
// and renamed, so that a failure leaves no partial file; false when it cannot be written whole.
bool writePngFile(const std::string& path, int width, int height, bool alpha,
                  const std::function<const uint8_t*(int y)>& row);
