/*
 * Gives tests a hidden GL window and small tools around it: uploading a texture, reading pixels
 * back, and saving pictures under the build tree. The window's size is remembered between calls,
 * so tests in one process that ask for the same size share a context. A context must be current
 * before textures are made, pixels read or the compositor re-initialised.
 */
#include "glcontext.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/render/compositor.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "shell/errors.h"

static int openWidth = 0, openHeight = 0;

// The caller must supply side * side * 4 bytes, so 16 for side 2. The new texture is left bound to
// GL_TEXTURE_2D.
Texture vornTestTexture(const std::vector<uint8_t>& rgba, int side) {
  Texture texture{};
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  texture.width = texture.height = side;
  texture.scaleS = texture.scaleT = texture.scaleR = 1.0f;
  texture.flags = 0x20;
  return texture;
}

void vornTestGLContext(int width, int height) {
  // A reused context keeps whatever GL state earlier tests left in it.
  if (openWidth == width && openHeight == height && platformWindowOpen()) return;
  // The final 0 keeps a driver already named in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  vornSetMessageBoxes(false);
  platformCloseWindow();
  PlatformWindowDesc desc{"VORN test", width, height, false, 0, 24, false, true, 0, 0};
  ASSERT_TRUE(platformOpenWindow(desc)) << platformError();
  ASSERT_TRUE(vornFetchMultitexture());
  vornCompositorInit();  // the compositor's programs belong to the context just made
  openWidth = width;
  openHeight = height;
  glViewport(0, 0, width, height);
}

std::vector<uint8_t> vornTestReadPixels(int x, int y, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::string vornTestOutputPath(const std::string& name) {
  std::string dir = std::string(VORN_TEST_BINARY_DIR) + "/test-output";
  // The result is ignored because the directory usually exists already; only this last level is
  // created.
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

void vornTestWritePng(const std::string& path, const uint8_t* rgba, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows go out in memory order, so pixels from vornTestReadPixels appear upside down unless the
  // caller flips them first.
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// The variable is changed before the compositor is initialised again, and it stays changed for
// later tests in the process.
void vornTestComposeWithShaders(bool shaders) {
  if (shaders)
    unsetenv("VORN_FIXED_FUNCTION");
  else
    setenv("VORN_FIXED_FUNCTION", "1", 1);
  vornCompositorInit();
}
