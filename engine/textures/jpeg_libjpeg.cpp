// JPEG decoding on libjpeg (version 6 interface): the Linux build's decoder.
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

#include "engine/textures/jpegdecode.h"
#include "shell/errors.h"
#include "shell/scratch.h"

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

uint8_t* vornLoadJpegLibjpeg(const char* path, int* width, int* height) {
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
  if (static_cast<long>(cinfo.image_width) > jpegMaxSide ||
      static_cast<long>(cinfo.image_height) > jpegMaxSide) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    vornFatalf("error decoding image %s: %ux%u is too large (at most %d texels a side)", path,
               cinfo.image_width, cinfo.image_height, jpegMaxSide);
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

