// Fuzz target: the JPEG texture path. Every input is written to a file and goes through the same
// calls the precalc makes: the decoder, the power-of-two padding and upload, and the blur atlas
// with its size checks.
//
// Input layout: byte 0 chooses the path (bit 0: 0 = texture, 1 = blur atlas; bit 1: level 0
// only instead of mipmaps); for the atlas, bytes 1-2 give where the colour file ends and the
// alpha file begins.
//
// A fatal error is the expected answer to bad data: the hook jumps back here and the input counts
// as handled. What must never happen: a crash, a sanitizer report, a GL error, a texture whose
// padding or alpha is wrong.
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/textures/texture.h"
#include "fuzz/fuzz_common.h"
#include "platform/gl.h"
#include "shell/errors.h"
#include "shell/shell.h"
#include "support/glcontext.h"

static jmp_buf fatalReturn;
static int fatalCount = 0;

static void onFatal(const char*) {
  ++fatalCount;
  std::longjmp(fatalReturn, 1);
}

// Pictures larger than this are decoded correctly but slowly (and the blur atlas quadratically
// so): the fuzzer skips them and looks for faults in the many small ones instead. Sides beyond
// the loader's own limit still go through, since they are rejected before any allocation.
static const long maxFuzzPixels = 512L * 512L;
static const long maxAtlasPixels = 64L * 64L;
static const long loaderSideLimit = 16384;

namespace {
struct HeaderErrors {
  jpeg_error_mgr manager;
  jmp_buf back;
};
}  // namespace

static void onHeaderError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<HeaderErrors*>(cinfo->err)->back, 1);
}

// True when the picture is small enough to fuzz (or bad enough that the header alone fails).
static bool worthDecoding(const uint8_t* data, size_t size, long maxPixels) {
  jpeg_decompress_struct cinfo;
  HeaderErrors errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = onHeaderError;
  errors.manager.emit_message = [](j_common_ptr, int) {};
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  long w = cinfo.image_width, h = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  if (w > loaderSideLimit || h > loaderSideLimit) return true;
  return w * h <= maxPixels;
}

static void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_jpeg: %s\n", what);
    std::abort();
  }
}

static void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr, "cannot write the input file");
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

static void deleteTexture(Texture* t) {
  glDeleteTextures(1, &t->id);
  std::free(t);
}

// The texture must hold the decoded picture in its corner, opaque white around it, alpha 255.
static void checkTexture(Texture* t, const char* path) {
  int w = 0, h = 0;
  uint8_t* picture = vornLoadJpeg(path, &w, &h);
  check(t->width >= w && t->height >= h, "canvas smaller than the picture");
  check((t->width & (t->width - 1)) == 0 && (t->height & (t->height - 1)) == 0,
        "canvas side not a power of two");
  check(t->width < 2 * w + 2 && t->height < 2 * h + 2, "canvas larger than needed");
  check(t->scaleS == static_cast<float>(w) / t->width &&
            t->scaleT == static_cast<float>(h) / t->height,
        "scale factors do not cover the picture");
  std::vector<uint8_t> level0(static_cast<size_t>(t->width) * t->height * 4);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
  for (int y = 0; y < t->height; ++y) {
    for (int x = 0; x < t->width; ++x) {
      const uint8_t* texel = &level0[(static_cast<size_t>(y) * t->width + x) * 4];
      check(texel[3] == 255, "texel not opaque");
      if (x < w && y < h) {
        const uint8_t* pixel = picture + (static_cast<size_t>(y) * w + x) * 3;
        check(texel[0] == pixel[0] && texel[1] == pixel[1] && texel[2] == pixel[2],
              "texel differs from the decoded picture");
      } else {
        check(texel[0] == 255 && texel[1] == 255 && texel[2] == 255, "padding not white");
      }
    }
  }
  std::free(picture);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string colourPath, alphaPath;
  static bool ready = false;
  if (!ready) {
    vornTestGLContext(16, 16);
    playbackStarted = true;  // no loading bar: nothing to see and it only costs time
    vornSetFatalHook(onFatal);
    std::string dir = fuzzScratchDir();
    colourPath = dir + "/colour.jpg";
    alphaPath = dir + "/alpha.jpg";
    ready = true;
  }
  if (size < 1) return 0;
  const bool atlas = data[0] & 1;
  const DrawFlags flags = (data[0] & 2) ? 0x20 : 0;
  // volatile: read after a longjmp back into this frame.
  Texture* volatile made = nullptr;
  if (!atlas) {
    if (!worthDecoding(data + 1, size - 1, maxFuzzPixels)) return 0;
    writeFile(colourPath, data + 1, size - 1);
    if (setjmp(fatalReturn) == 0) {
      made = vornTextureFromFile(colourPath.c_str(), Vec3{1.0f, 1.0f, 1.0f}, flags);
      check(glGetError() == GL_NO_ERROR, "GL error after the texture upload");
      checkTexture(made, colourPath.c_str());
    }
  } else {
    if (size < 3) return 0;
    size_t split = 3 + (data[1] | data[2] << 8) % (size - 2);
    if (!worthDecoding(data + 3, split - 3, maxAtlasPixels) ||
        !worthDecoding(data + split, size - split, maxAtlasPixels))
      return 0;
    writeFile(colourPath, data + 3, split - 3);
    writeFile(alphaPath, data + split, size - split);
    if (setjmp(fatalReturn) == 0) {
      made = vornBlurAtlas(colourPath.c_str(), alphaPath.c_str(), 1.0f, flags);
      check(glGetError() == GL_NO_ERROR, "GL error after the blur atlas");
    }
  }
  if (made) deleteTexture(made);
  while (glGetError() != GL_NO_ERROR) {
  }
  return 0;
}
