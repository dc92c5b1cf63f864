// What storing a capture's frames losslessly costs, per frame, for the ways a segment could hold
// them: PNG at fast compression levels (stb_image_write, libpng), raw RGB through a fast general
// compressor (zstd, LZ4), and FFV1 in Matroska through the ffmpeg program. Every candidate is
// checked to give back the exact pixels; the figures are processor time (the machine may be
// shared) and the bytes stored, beside the frames' rendering time that the caller passes in.
//
//   bench_segment_formats [--render-ms MS] FRAME.png...     (frames of one size, e.g. vorn --frame)
#include <fcntl.h>
#include <lz4.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Loads the PNGs named on the command line as RGB frames, runs them through a table of encode and
// decode pairs, then through an external ffmpeg process, and prints one row per format. The
// in-process codecs are timed with the calling thread's processor clock and the ffmpeg runs with
// the processor time of finished child processes, so time spent blocked is in neither. Both paths
// compare the decoded pixels with the source before reporting, and a mismatch ends the run with
// status 1. Totals are divided by rounds times frames, which makes the rows comparable.
extern char** environ;

namespace {

// Pixels are packed as width * height * 3 bytes with no row padding. The encoders' strides of
// width * 3 and the whole-vector comparison in main depend on that.
struct Frame {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
};

// Only the calling thread is counted, so a codec that handed work to other threads would look
// cheaper than it is.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// The kernel adds a child here only once it has ended and been waited for, and the sum covers
// every such child so far. Callers therefore take a difference around the wait.
double childrenSeconds() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec * 1e-6;
}

Frame readPng(const char* path) {
  png_image image;
  // libpng's simplified reader requires a zeroed structure with its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Frame frame;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "cannot read %s: %s\n", path, image.message);
    std::exit(1);
  }
  // Asks libpng to convert whatever the file holds to 8-bit RGB. It must come before
  // PNG_IMAGE_SIZE, which works from the format: a 640 x 360 picture then needs 691200 bytes.
  image.format = PNG_FORMAT_RGB;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "cannot read %s: %s\n", path, image.message);
    std::exit(1);
  }
  return frame;
}

// The signature is the one stb_image_write expects of a callback; context is the output vector.
// Encoders may call it many times per picture, so it appends.
void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void pngWrite(png_structp png, png_bytep data, png_size_t size) {
  appendBytes(png_get_io_ptr(png), data, static_cast<int>(size));
}
// An explicit empty function is needed: given a null flush, libpng falls back to its own, which
// treats the io pointer as a FILE, and here it is a vector.
void pngFlush(png_structp) {}

std::vector<uint8_t> libpngEncode(const Frame& frame, int level, int filters) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so it must be set before the calls below
  // that can fail.
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "libpng failed\n");
    std::exit(1);
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_compression_level(png, level);
  // Naming a single filter spares libpng from trying several on each row. Level and filter are
  // both set before the first row is written.
  png_set_filter(png, 0, filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y)
    png_write_row(png, const_cast<png_bytep>(frame.rgb.data() +
                                             static_cast<size_t>(y) * frame.width * 3));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A header that cannot be read gives an empty vector, and a failure later leaves incomplete
// pixels; the comparison in main is what rejects either.
std::vector<uint8_t> pngDecode(const std::vector<uint8_t>& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgb;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  }
  return rgb;
}

// An encoder signals failure with an empty vector, which main tests for. The decoder also gets the
// original frame because the raw formats store no dimensions and need the output size from it. The
// name is a plain pointer, so its text must outlive the list.
struct Codec {
  const char* name;
  std::function<std::vector<uint8_t>(const Frame&)> encode;
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&, const Frame&)> decode;
};

std::vector<Codec> codecs() {
  std::vector<Codec> list;
  for (int level : {1, 4}) {
    list.push_back({level == 1 ? "PNG, stb_image_write level 1" : "PNG, stb_image_write level 4",
                    [level](const Frame& f) {
                      std::vector<uint8_t> out;
                      // The level is a global of stb_image_write, so it is set at each encode. Set
                      // once in the loop, it would be 4 for both entries by the time either ran.
                      stbi_write_png_compression_level = level;
                      stbi_write_png_to_func(appendBytes, &out, f.width, f.height, 3,
                                             f.rgb.data(), f.width * 3);
                      return out;
                    },
                    [](const std::vector<uint8_t>& b, const Frame&) { return pngDecode(b); }});
  }
  list.push_back({"PNG, libpng level 1, sub filter",
                  [](const Frame& f) { return libpngEncode(f, 1, PNG_FILTER_SUB); },
                  [](const std::vector<uint8_t>& b, const Frame&) { return pngDecode(b); }});
  // Negative zstd levels trade compression for more speed.
  for (int level : {-1, 1, 3}) {
    // Static, since the codecs keep pointers to these names after the function returns. Each level
    // has its own row: -1 uses row 0, 1 uses row 1 and 3 uses row 2.
    static char names[3][48];
    char* name = names[level < 0 ? 0 : level == 1 ? 1 : 2];
    std::snprintf(name, 48, "raw RGB, zstd level %d", level);
    list.push_back({name,
                    [level](const Frame& f) {
                      // The worst-case size, so incompressible pixels still fit; the vector is cut
                      // to the real length afterwards.
                      std::vector<uint8_t> out(ZSTD_compressBound(f.rgb.size()));
                      size_t n = ZSTD_compress(out.data(), out.size(), f.rgb.data(), f.rgb.size(),
                                               level);
                      // zstd returns errors as very large size_t values, so resizing without this
                      // test would ask for a huge allocation.
                      out.resize(ZSTD_isError(n) ? 0 : n);
                      return out;
                    },
                    [](const std::vector<uint8_t>& b, const Frame& f) {
                      std::vector<uint8_t> rgb(f.rgb.size());
                      size_t n = ZSTD_decompress(rgb.data(), rgb.size(), b.data(), b.size());
                      rgb.resize(ZSTD_isError(n) ? 0 : n);
                      return rgb;
                    }});
  }
  list.push_back({"raw RGB, LZ4",
                  [](const Frame& f) {
                    std::vector<uint8_t> out(LZ4_compressBound(static_cast<int>(f.rgb.size())));
                    int n = LZ4_compress_default(reinterpret_cast<const char*>(f.rgb.data()),
                                                 reinterpret_cast<char*>(out.data()),
                                                 static_cast<int>(f.rgb.size()),
                                                 static_cast<int>(out.size()));
                    // LZ4 returns 0 when compression fails, which becomes the empty vector that
                    // main rejects.
                    out.resize(n > 0 ? n : 0);
                    return out;
                  },
                  [](const std::vector<uint8_t>& b, const Frame& f) {
                    std::vector<uint8_t> rgb(f.rgb.size());
                    int n = LZ4_decompress_safe(reinterpret_cast<const char*>(b.data()),
                                                reinterpret_cast<char*>(rgb.data()),
                                                static_cast<int>(b.size()),
                                                static_cast<int>(rgb.size()));
                    // A malformed block gives a negative result; as a size it would be enormous,
                    // so it is mapped to empty.
                    rgb.resize(n > 0 ? n : 0);
                    return rgb;
                  }});
  return list;
}

// Runs a program with the given standard input and output files; its processor time is
// returned (user + system), its status must be 0.
double runProgram(std::vector<std::string> args, const char* input, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets the files as its descriptors 0 and 1. Its standard error is inherited, so
  // messages from the program still reach the user.
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  // The arguments were taken by value to give writable strings; argv points into them, so args
  // must not change until the spawn is done.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  double before = childrenSeconds();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("ffmpeg");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  // Valid only after the waitpid above, and only while no other child is reaped in between.
  return childrenSeconds() - before;
}

}  // namespace

int main(int argc, char** argv) {
  double renderMs = 0;
  int at = 1;
  // The option is recognised only in first place and with a value after it; otherwise it is read
  // as a file name.
  if (at + 1 < argc && std::strcmp(argv[at], "--render-ms") == 0) {
    renderMs = std::atof(argv[at + 1]);
    at += 2;
  }
  std::vector<Frame> frames;
  for (; at < argc; ++at) frames.push_back(readPng(argv[at]));
  if (frames.empty()) {
    std::fprintf(stderr, "usage: bench_segment_formats [--render-ms MS] FRAME.png...\n");
    return 2;
  }
  // The first frame's size stands for all of them, in the raw share and in the size given to
  // ffmpeg, hence the need for frames of one size.
  const int width = frames[0].width, height = frames[0].height;
  const double rawBytes = static_cast<double>(frames[0].rgb.size());
  // Large frames get fewer rounds: 1280 x 720 is 921600 pixels and runs 4, 1920 x 1080 is 2073600
  // and runs 2.
  const int rounds = width * height > 1000000 ? 2 : 4;
  std::printf("%d frames of %dx%d, %d rounds each; processor time a frame%s\n",
              static_cast<int>(frames.size()), width, height, rounds,
              renderMs > 0 ? ", and as a share of rendering the frame" : "");
  std::printf("%-34s %10s %10s %9s %8s\n", "format", "store ms", "read ms", "size", "of raw");
  // Takes per-frame milliseconds and bytes. For 691200 raw bytes, 345600 stored prints as 346 kB
  // and 50.0 %; with 6 ms to store, 4 ms to read and 200 ms of rendering, the share is 5.0 %.
  auto report = [&](const char* name, double store, double read, double bytes) {
    char share[64] = "";
    if (renderMs > 0) std::snprintf(share, sizeof share, "  (%.1f %% of %.0f ms rendering)",
                                    100.0 * (store + read) / renderMs, renderMs);
    std::printf("%-34s %10.2f %10.2f %7.0f kB %7.1f%%%s\n", name, store, read, bytes / 1000,
                100.0 * bytes / rawBytes, share);
    std::fflush(stdout);
  };
  for (const Codec& codec : codecs()) {
    double store = 0, read = 0, bytes = 0;
    for (int round = 0; round < rounds; ++round)
      for (const Frame& frame : frames) {
        double t0 = threadSeconds();
        std::vector<uint8_t> stored = codec.encode(frame);
        double t1 = threadSeconds();
        std::vector<uint8_t> back = codec.decode(stored, frame);
        // The last reading comes before the comparison, which therefore costs the codec nothing.
        double t2 = threadSeconds();
        if (stored.empty() || back != frame.rgb) {
          std::fprintf(stderr, "%s does not give back the frame\n", codec.name);
          return 1;
        }
        store += t1 - t0;
        read += t2 - t1;
        bytes += static_cast<double>(stored.size());
      }
    const double n = static_cast<double>(rounds * frames.size());
    report(codec.name, 1000 * store / n, 1000 * read / n, bytes / n);
  }

  // FFV1 in Matroska through the ffmpeg program, one thread, as a segment would be written
  // (frames on a pipe) and read back (frames out on a pipe).
  char folder[] = "/tmp/vorn-bench-formats.XXXXXX";
  // mkdtemp fills in the X characters in place, so folder has to be a writable array and the paths
  // are built after it.
  if (!mkdtemp(folder)) return 1;
  const std::string raw = std::string(folder) + "/frames.rgb", mkv = std::string(folder) + "/s.mkv",
                    back = std::string(folder) + "/back.rgb";
  // All rounds go into one file, so ffmpeg handles as many frames as the other codecs did and its
  // start-up cost is spread over them.
  FILE* file = std::fopen(raw.c_str(), "wb");
  for (int round = 0; round < rounds; ++round)
    for (const Frame& frame : frames) std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), file);
  std::fclose(file);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Raw video has no header, so pixel format and size must precede the input they describe. The
  // thread option follows the input and so applies to the encoder.
  double store = runProgram({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pixel_format",
                             "rgb24", "-video_size", size, "-framerate", "30", "-i", "pipe:0",
                             "-c:v", "ffv1", "-level", "3", "-threads", "1", "-f", "matroska",
                             mkv},
                            raw.c_str(), "/dev/null");
  // Here the thread option precedes the input and limits the decoder. Output is forced to rgb24
  // because the comparison below is byte for byte against the raw file.
  double read = runProgram({"ffmpeg", "-v", "error", "-threads", "1", "-i", mkv, "-f",
                            "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                           "/dev/null", back.c_str());
  FILE* a = std::fopen(raw.c_str(), "rb");
  FILE* b = std::fopen(back.c_str(), "rb");
  bool same = a && b;
  std::vector<char> blockA(1 << 16), blockB(1 << 16);
  while (same) {
    size_t n = std::fread(blockA.data(), 1, blockA.size(), a);
    size_t m = std::fread(blockB.data(), 1, blockB.size(), b);
    // Unequal counts catch a file that is shorter or longer. The test runs before the end check,
    // so both files must end together: 691200 bytes are ten blocks of 65536, one of 35840, then
    // zero from each.
    same = n == m && std::memcmp(blockA.data(), blockB.data(), n) == 0;
    if (n == 0) break;
  }
  if (a) std::fclose(a);
  if (b) std::fclose(b);
  FILE* stored = std::fopen(mkv.c_str(), "rb");
  // The position at the end is the file's size, container overhead included.
  std::fseek(stored, 0, SEEK_END);
  double bytes = static_cast<double>(std::ftell(stored));
  std::fclose(stored);
  const double n = static_cast<double>(rounds * frames.size());
  if (!same) {
    std::fprintf(stderr, "FFV1 does not give back the frames\n");
    return 1;
  }
  report("FFV1 in Matroska (ffmpeg, 1 thread)", 1000 * store / n, 1000 * read / n, bytes / n);
  // rmdir removes only an empty folder, so the three files go first.
  std::remove(raw.c_str());
  std::remove(mkv.c_str());
  std::remove(back.c_str());
  rmdir(folder);
  return 0;
}
