// Replays inputs through a fuzz target without libFuzzer: first the generated seeds, then every
// file in the folders given (the kept crashing inputs). Any fault aborts, failing the test.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
std::vector<std::vector<uint8_t>> fuzzTargetSeeds();

int main(int argc, char** argv) {
  int count = 0;
  for (const std::vector<uint8_t>& seed : fuzzTargetSeeds()) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++count;
  }
  for (int i = 1; i < argc; ++i) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(argv[i])) {
      while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string path = std::string(argv[i]) + "/" + name;
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++count;
    }
  }
  std::printf("%d inputs replayed\n", count);
  return count > 0 ? 0 : 1;
}
