// Writes JPEG files for tests (libjpeg), so that fixtures are made by the test that uses them.
#pragma once
#include <cstdint>
#include <string>

// components: 1 (greyscale), 3 (RGB) or 4 (CMYK, stored as Adobe-style CMYK). Rows are packed,
// top row first. Quality 100 keeps flat colours within a unit or two of what was written.
// progressive: a multi-scan file, as photo editors save for the web.
void vornTestWriteJpeg(const std::string& path, const uint8_t* pixels, int width, int height,
                       int components, int quality = 100, bool progressive = false);

// A width x height picture of one colour (components bytes of `value` each).
void vornTestWriteFlatJpeg(const std::string& path, int width, int height, int components,
                           const uint8_t* value);

// Cuts a file down to its first `length` bytes (a truncated download, a full disk).
void vornTestTruncateFile(const std::string& path, long length);
