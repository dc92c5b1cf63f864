/*
 * Makes the seed inputs for the fuzz targets by encoding small pictures and short songs. Each JPEG
 * is written to a file in a per-process scratch folder, read back, deleted and then wrapped in the
 * byte layout its target expects. Songs come straight from the fixture writer and need no
 * wrapping.
 */
#include "fuzz/fuzz_common.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/jpegfixture.h"
#include "support/testsong.h"

std::string fuzzScratchDir() {
  static std::string dir;
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so the pattern is copied into a writable
    // buffer with a terminating zero.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir = name.data();
  }
  return dir;
}

static std::vector<uint8_t> readBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every picture uses the same file name, so it is removed once its bytes are in memory. A file
  // that cannot be opened yields an empty vector.
  std::remove(path.c_str());
  return bytes;
}

// A picture with some structure (gradients and a diagonal), so that every block carries detail.
static std::vector<uint8_t> jpegBytes(int w, int h, int components, bool progressive = false) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * components);
  // Values wrap at 256: at x 10, y 0, channel 0 the sum 370 is stored as 114.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c)
        pixels[(static_cast<size_t>(y) * w + x) * components + c] =
            static_cast<uint8_t>((x * 37 + y * 11 + c * 80 + (x == y ? 128 : 0)) & 255);
  std::string path = fuzzScratchDir() + "/seed.jpg";
  vornTestWriteJpeg(path, pixels.data(), w, h, components, 90, progressive);
  return readBack(path);
}

static std::vector<uint8_t> withPrefix(std::vector<uint8_t> prefix, const std::vector<uint8_t>& a) {
  prefix.insert(prefix.end(), a.begin(), a.end());
  return prefix;
}

static std::vector<uint8_t> atlasInput(uint8_t mode, const std::vector<uint8_t>& colour,
                                       const std::vector<uint8_t>& alpha) {
  // The modulus exceeds the colour size, so the split comes back unchanged. With 300 colour and
  // 200 alpha bytes it is 501, and 300 is stored low byte first as 44, 1. Two bytes limit the
  // colour part to 65535.
  size_t at = colour.size();  // bytes 1-2: (split - 3) modulo (size - 2); split = 3 + colour size
  std::vector<uint8_t> input(3 + colour.size() + alpha.size());
  input[0] = mode;
  input[1] = static_cast<uint8_t>(at & 255);
  input[2] = static_cast<uint8_t>(at >> 8);
  std::copy(colour.begin(), colour.end(), input.begin() + 3);
  std::copy(alpha.begin(), alpha.end(), input.begin() + 3 + colour.size());
  return input;
}

// The first byte is the mode: even values here go with a single JPEG, odd ones with a colour and
// alpha pair.
std::vector<std::vector<uint8_t>> fuzzJpegSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(withPrefix({0}, jpegBytes(16, 16, 3)));
  seeds.push_back(withPrefix({2}, jpegBytes(30, 20, 3)));        // not a power of two, level 0
  seeds.push_back(withPrefix({0}, jpegBytes(1, 1, 3)));
  seeds.push_back(withPrefix({0}, jpegBytes(8, 12, 1)));         // greyscale
  seeds.push_back(withPrefix({0}, jpegBytes(8, 8, 4)));          // CMYK
  seeds.push_back(withPrefix({0}, jpegBytes(24, 16, 3, true)));  // progressive
  seeds.push_back(atlasInput(1, jpegBytes(16, 16, 3), jpegBytes(16, 16, 3)));
  seeds.push_back(atlasInput(3, jpegBytes(8, 8, 3), jpegBytes(8, 8, 1)));
  seeds.push_back(atlasInput(1, jpegBytes(16, 8, 3), jpegBytes(8, 16, 3)));  // sizes differ
  return seeds;
}

// One description is altered step by step, so settings carry over: the last song is still stereo
// and 0.2 seconds long.
std::vector<std::vector<uint8_t>> fuzzAudioSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  TestSongDesc desc;
  desc.seconds = 0.3;
  seeds.push_back(vornTestSong(desc));
  desc.channels = 1;
  seeds.push_back(vornTestSong(desc));
  desc.channels = 2;
  desc.rate = 48000;
  desc.seconds = 0.2;
  seeds.push_back(vornTestSong(desc));
  desc.rate = 22050;
  seeds.push_back(vornTestSong(desc));
  return seeds;
}
