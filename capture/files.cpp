// The files of offline rendering: see capture/files.h.
#include "capture/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(VORN_PNG_LIBPNG)
#include <png.h>
#else
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC  // ours alone: no clash with a copy inside another library
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#endif

#include "capture/offline.h"
#include "music/songclock.h"
#include "platform/platform.h"
#include "shell/errors.h"

namespace {

// Closes a file written with stdio, ending with the cause when any of it did not reach the
// disk: a full disk often shows only as the last buffer's write, when the file is closed.
void closeWritten(std::FILE* file, const std::string& path) {
  const bool failed = std::ferror(file) != 0;
  int error = failed ? errno : 0;
  const bool notClosed = std::fclose(file) != 0;
  if (notClosed && !error) error = errno;
  if (failed || notClosed)
    vornFatalf("cannot write %s: %s", path.c_str(), std::strerror(error ? error : EIO));
}

#if defined(VORN_PNG_LIBPNG)
// libpng's errors end the write through a jump back here, with the text it gave.
struct PngFailure {
  char text[200];
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->text, sizeof failure->text, "%s", message ? message : "libpng failed");
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// RGB rows, top row first, into an open file, at libpng's fastest compression with the sub
// filter: about a third of the processor time of stb_image_write's, and smaller
// (bench/segment_formats.cpp), so that writing a capture's frames costs little beside drawing
// them.
void encodePng(std::FILE* file, const std::string& path, const uint8_t* rgb, int width,
               int height) {
  PngFailure failure{};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    vornFatalf("cannot write %s: out of memory", path.c_str());
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    vornFatalf("cannot write %s: %s", path.c_str(), failure.text);
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}
#else
// stb_image_write writes through our own stream, so that a failure names its cause as every
// other file error does.
void writeToFile(void* context, void* data, int size) {
  std::FILE* file = static_cast<std::FILE*>(context);
  if (std::fwrite(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size))
    std::fseek(file, 0, SEEK_END);  // the error flag stays set for the check below
}

// RGB rows, top row first, into an open file.
void encodePng(std::FILE* file, const std::string& path, const uint8_t* rgb, int width,
               int height) {
  stbi_write_png_compression_level = 4;  // frames of a capture: speed over the last few percent
  if (!stbi_write_png_to_func(writeToFile, file, width, height, 3, rgb, width * 3)) {
    std::fclose(file);
    vornFatalf("cannot write %s: out of memory", path.c_str());
  }
}
#endif

void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// RGB rows, top row first.
void offlineWritePng(const std::string& path, const uint8_t* rgb, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) vornFatalf("cannot write %s: %s", path.c_str(), std::strerror(errno));
  encodePng(file, path, rgb, width, height);
  closeWritten(file, path);
}

// The song's samples [first, first + count) as a 16-bit stereo WAV; positions past the end wrap
// (only a looping capture reaches them).
void offlineWriteWav(const std::string& path, int64_t first, int64_t count) {
  const int64_t length = vornSongFrameCount();
  uint32_t dataBytes = static_cast<uint32_t>(count * 4);
  std::vector<uint8_t> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  putLe(header, 36 + dataBytes, 4);
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLe(header, 16, 4);
  putLe(header, 1, 2);  // PCM
  putLe(header, 2, 2);  // stereo
  putLe(header, offlineSampleRate, 4);
  putLe(header, offlineSampleRate * 4, 4);
  putLe(header, 4, 2);
  putLe(header, 16, 2);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  putLe(header, dataBytes, 4);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) vornFatalf("cannot write %s: %s", path.c_str(), std::strerror(errno));
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  int64_t done = 0;
  while (ok && done < count && length > 0) {
    int64_t at = (first + done) % length;
    int64_t run = std::min(count - done, length - at);
    ok = std::fwrite(vornSongPcmFrames(at, run), 4, static_cast<size_t>(run), file) ==
         static_cast<size_t>(run);
    done += run;
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    // A song cut short (a full disk) would play as silence where it ends: none is left behind,
    // neither in a capture's folder nor as a temporary song.
    const int error = errno;
    std::remove(path.c_str());
    vornFatalf("cannot write %s: %s", path.c_str(), std::strerror(error));
  }
}

void offlineMakeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == platformPathSeparator) {
      std::string part = path.substr(0, i);
      if (!platformMakeFolder(part.c_str()))
        vornFatalf("cannot create %s: %s", part.c_str(), std::strerror(errno));
    }
  }
}
