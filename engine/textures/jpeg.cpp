// JPEG decoding (libjpeg, version 6 interface) and textures made from image files.
//
// The decoder's standard error manager would print and exit on its own; ours jumps back here
// so that the failure is reported like every other one, naming the file and the decoder's
// message. Warnings count as errors: libjpeg "recovers" from a truncated file by inventing
// grey rows, which would end up in a texture unnoticed.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "engine/textures/texture_internal.h"
#include "platform/gl.h"
#include "shell/errors.h"
#include "shell/scratch.h"
#include "shell/shell.h"

// The largest canvas side accepted: far beyond any picture of the production, small enough that
// every buffer size derived from it fits comfortably.
static const int maxCanvasSide = 16384;

namespace {
struct DecodeErrors {
  jpeg_error_mgr manager;  // first, so the library's pointer is also ours
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};
}  // namespace

static void onDecodeError(j_common_ptr cinfo) {
  DecodeErrors* errors = reinterpret_cast<DecodeErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->back, 1);
}

static void onDecodeMessage(j_common_ptr cinfo, int level) {
  if (level < 0) onDecodeError(cinfo);  // a warning: corrupt data the library would paper over
}

uint8_t* vornLoadJpeg(const char* path, int* width, int* height) {
  FILE* file = vornOpenFile(path);
  jpeg_decompress_struct cinfo;
  DecodeErrors errors;
  // volatile: assigned between setjmp and a possible longjmp back.
  uint8_t* volatile result = nullptr;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = onDecodeError;
  errors.manager.emit_message = onDecodeMessage;
  errors.message[0] = 0;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    std::free(result);
    vornFatalf("error decoding image %s: %s", path, errors.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);

  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    vornFatalf("error decoding image %s: CMYK pictures are not supported, save it as RGB", path);
  }
  if (static_cast<long>(cinfo.image_width) > maxCanvasSide ||
      static_cast<long>(cinfo.image_height) > maxCanvasSide) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    vornFatalf("error decoding image %s: %ux%u is too large (at most %d texels a side)", path,
               cinfo.image_width, cinfo.image_height, maxCanvasSide);
  }
  // Greyscale files come out as RGB too, so every caller gets three bytes per pixel.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3) {
    int components = cinfo.output_components;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    vornFatalf("error decoding image %s: decodes to %d components, not RGB", path, components);
  }

  size_t rowBytes = static_cast<size_t>(cinfo.output_width) * 3;
  JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                               JPOOL_IMAGE, cinfo.output_width * 3, 1);
  result = static_cast<uint8_t*>(std::malloc(rowBytes * cinfo.output_height));
  if (!result) vornFatalf("out of memory decoding image %s", path);
  while (cinfo.output_scanline < cinfo.output_height) {
    size_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, line, 1);
    std::memcpy(result + y * rowBytes, line[0], rowBytes);
  }
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return result;
}

Texture* vornTextureFromFile(const char* path, Vec3 scale, DrawFlags flags) {
  flags &= textureFlagMask;
  Texture* t = vornAllocTexture();
  int w = 0, h = 0;
  uint8_t* picture = vornLoadJpeg(path, &w, &h);
  // vornPow2Ceil gives 0 for a side of 1 (its contract); a one-texel side is already a power of
  // two, and a canvas of 0 texels would have the picture written past its end.
  int W = w == 1 ? 1 : vornPow2Ceil(w), H = h == 1 ? 1 : vornPow2Ceil(h);
  // The picture sits in the top-left corner of a power-of-two canvas of opaque white; the
  // scale factors make coordinates 0..1 cover the picture alone.
  uint8_t* canvas = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(W) * H * 4));
  std::memset(canvas, 255, static_cast<size_t>(W) * H * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = picture + static_cast<size_t>(y) * w * 3;
    uint8_t* out = canvas + static_cast<size_t>(y) * W * 4;
    for (int x = 0; x < w; ++x) {
      out[x * 4 + 0] = in[x * 3 + 0];
      out[x * 4 + 1] = in[x * 3 + 1];
      out[x * 4 + 2] = in[x * 3 + 2];
      out[x * 4 + 3] = 255;
    }
  }
  glGenTextures(1, &t->id);
  t->flags = flags;
  t->width = W;
  t->height = H;
  t->scaleS = static_cast<float>(w) / W * scale.x;
  t->scaleT = static_cast<float>(h) / H * scale.y;
  t->scaleR = scale.z;
  glBindTexture(GL_TEXTURE_2D, t->id);
  if (flags & 0x20)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, canvas);
  else
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, W, H, GL_RGBA, GL_UNSIGNED_BYTE, canvas);
  std::free(picture);
  std::free(canvas);
  vornLoadingStep();
  return t;
}
