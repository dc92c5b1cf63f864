#include "jpegfixture.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

void vornTestWriteJpeg(const std::string& path, const uint8_t* pixels, int width, int height,
                       int components, int quality, bool progressive) {
  // Written under its own name and renamed into place: tests that share a fixture run as
  // processes at once.
  const std::string partial = path + "." + std::to_string(getpid()) + ".part";
  FILE* file = std::fopen(partial.c_str(), "wb");
  ASSERT_NE(file, nullptr) << partial;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo.next_scanline) *
                                                     width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  ASSERT_EQ(std::fclose(file), 0) << partial;
  ASSERT_EQ(std::rename(partial.c_str(), path.c_str()), 0) << path;
}

void vornTestWriteFlatJpeg(const std::string& path, int width, int height, int components,
                           const uint8_t* value) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = value[i % components];
  vornTestWriteJpeg(path, pixels.data(), width, height, components);
}

void vornTestTruncateFile(const std::string& path, long length) {
  ASSERT_EQ(truncate(path.c_str(), length), 0) << path;
}
