/*
 * Compresses raw pixels to a JPEG in memory with libjpeg, then hands the bytes to
 * vornTestWriteFile, which puts the file in place whole. Flat pictures go through the same
 * encoder, and a finished file can be cut short to imitate damage.
 */
#include "jpegfixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "testsong.h"

void vornTestWriteJpeg(const std::string& path, const uint8_t* pixels, int width, int height,
                       int components, int quality, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* encoded = nullptr;
  unsigned long encodedSize = 0;
  // With a null buffer libjpeg allocates the output itself and grows it as needed, hence the
  // free() after the bytes are copied.
  jpeg_mem_dest(&cinfo, &encoded, &encodedSize);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that must be set first; quality and progression then
  // adjust them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline. At width 10 with 3 components, row 2 starts at
    // byte 60.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo.next_scanline) *
                                                     width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const std::vector<unsigned char> bytes(encoded, encoded + encodedSize);
  std::free(encoded);
  ASSERT_EQ(vornTestWriteFile(path, bytes), path) << "cannot write " << path;
}

void vornTestWriteFlatJpeg(const std::string& path, int width, int height, int components,
                           const uint8_t* value) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = value[i % components];
  vornTestWriteJpeg(path, pixels.data(), width, height, components);
}

void vornTestTruncateFile(const std::string& path, long length) {
  // A length beyond the file's end would extend it with zero bytes instead.
  ASSERT_EQ(truncate(path.c_str(), length), 0) << path;
}
