// JPEG decoding on stb_image: the Windows build's decoder (libstb-dev, header-only).
//
// stb_image says little about a damaged file and decodes a truncated one without complaint,
// so the file's structure is walked here first, marker by marker, to report the failures
// libjpeg reports, in its words (engine/textures/jpegdecode.h): an empty file, a file that does
// not start with a JPEG's first marker, a file that ends before its end marker, CMYK, and
// oversized pictures. Only damage inside the compressed data is left to stb_image's words.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/textures/jpegdecode.h"
#include "shell/errors.h"
#include "shell/scratch.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // ours alone: no clash with a copy inside another library
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

struct JpegLayout {
  bool complete = false;  // the end marker was reached
  bool haveFrame = false;
  unsigned width = 0, height = 0, components = 0;
};

// Walks the markers from the start-of-image marker to the end-of-image marker, skipping the
// entropy-coded data after each start-of-scan. Stops where the file ends.
JpegLayout walkMarkers(const unsigned char* d, size_t n) {
  JpegLayout layout;
  size_t p = 2;  // after FF D8
  for (;;) {
    // The next marker: FF, any fill FFs, then the code.
    while (p < n && d[p] != 0xFF) ++p;  // stray bytes: libjpeg skips them with a warning
    while (p < n && d[p] == 0xFF) ++p;
    if (p >= n) return layout;
    unsigned char code = d[p++];
    if (code == 0xD9) {
      layout.complete = true;
      return layout;
    }
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length field
    if (p + 2 > n) return layout;
    size_t length = static_cast<size_t>(d[p]) << 8 | d[p + 1];
    if (length < 2 || p + length > n) return layout;
    bool startOfFrame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (startOfFrame && length >= 8 && !layout.haveFrame) {
      layout.haveFrame = true;
      layout.height = static_cast<unsigned>(d[p + 3]) << 8 | d[p + 4];
      layout.width = static_cast<unsigned>(d[p + 5]) << 8 | d[p + 6];
      layout.components = d[p + 7];
    }
    p += length;
    if (code == 0xDA) {
      // Entropy-coded data: FF 00 is a data byte, FF D0..D7 a restart marker; any other marker
      // ends the scan.
      for (;;) {
        if (p + 1 >= n) return layout;
        if (d[p] == 0xFF && d[p + 1] != 0x00 && !(d[p + 1] >= 0xD0 && d[p + 1] <= 0xD7) &&
            d[p + 1] != 0xFF)
          break;
        ++p;
      }
    }
  }
}

unsigned char* readWhole(const char* path, size_t* size) {
  std::FILE* file = vornOpenFile(path);  // a missing file is fatal there, with its own text
  unsigned char* bytes = nullptr;
  size_t used = 0, capacity = 0;
  for (;;) {
    if (used == capacity) {
      capacity = capacity ? capacity * 2 : 65536;
      unsigned char* grown = static_cast<unsigned char*>(std::realloc(bytes, capacity));
      if (!grown) {
        std::free(bytes);
        std::fclose(file);
        vornFatalf("out of memory decoding image %s", path);
      }
      bytes = grown;
    }
    size_t got = std::fread(bytes + used, 1, capacity - used, file);
    used += got;
    if (got == 0) break;
  }
  std::fclose(file);
  *size = used;
  return bytes;
}

}  // namespace

uint8_t* vornLoadJpegStb(const char* path, int* width, int* height) {
  size_t size = 0;
  unsigned char* bytes = readWhole(path, &size);
  const char* problem = nullptr;
  char text[128];
  if (size == 0) {
    problem = "Empty input file";
  } else if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    std::snprintf(text, sizeof text, "Not a JPEG file: starts with 0x%02x 0x%02x", bytes[0],
                  size > 1 ? bytes[1] : 0);
    problem = text;
  } else {
    JpegLayout layout = walkMarkers(bytes, size);
    if (!layout.complete) {
      problem = "Premature end of JPEG file";
    } else if (layout.haveFrame && layout.components == 4) {
      problem = "CMYK pictures are not supported, save it as RGB";
    } else if (layout.haveFrame && (layout.width > static_cast<unsigned>(jpegMaxSide) ||
                                    layout.height > static_cast<unsigned>(jpegMaxSide))) {
      std::snprintf(text, sizeof text, "%ux%u is too large (at most %d texels a side)",
                    layout.width, layout.height, jpegMaxSide);
      problem = text;
    }
  }
  if (problem) {
    std::free(bytes);
    vornFatalf("error decoding image %s: %s", path, problem);
  }
  int w = 0, h = 0, components = 0;
  // Greyscale files come out as RGB too, so every caller gets three bytes per pixel.
  unsigned char* rgb = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &components, 3);
  std::free(bytes);
  if (!rgb) vornFatalf("error decoding image %s: %s", path, stbi_failure_reason());
  // stb_image's buffer comes from malloc (its default allocator): the caller's free() fits.
  *width = w;
  *height = h;
  return rgb;
}
