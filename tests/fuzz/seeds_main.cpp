// Writes the seed corpora of both fuzz targets: seeds DIR -> DIR/jpeg/*, DIR/audio/*.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"

// Turns the in-memory seeds of each corpus into numbered files; a folder that already exists is
// reused, and its seed files of the same number are overwritten.
static void writeAll(const std::string& dir, const std::vector<std::vector<uint8_t>>& seeds) {
  mkdir(dir.c_str(), 0755);
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = dir + "/seed" + std::to_string(i);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
      std::perror(path.c_str());
      return;
    }
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
    std::fclose(file);
  }
  std::printf("%zu seeds in %s\n", seeds.size(), dir.c_str());
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  // The root must exist before writeAll runs, because mkdir creates one level at a time.
  mkdir(root.c_str(), 0755);
  writeAll(root + "/jpeg", fuzzJpegSeeds());
  writeAll(root + "/audio", fuzzAudioSeeds());
  return 0;
}
