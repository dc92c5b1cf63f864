// Writes a test song for the end-to-end scripts: make_testsong OUT.ogg [SECONDS [RATE [CHANNELS]]]
#include <cstdio>
#include <cstdlib>

#include "support/testsong.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.ogg [SECONDS [RATE [CHANNELS]]]\n", argv[0]);
    return 2;
  }
  TestSongDesc desc;
  if (argc > 2) desc.seconds = std::atof(argv[2]);
  if (argc > 3) desc.rate = std::atoi(argv[3]);
  if (argc > 4) desc.channels = std::atoi(argv[4]);
  std::vector<unsigned char> bytes = vornTestSong(desc);
  if (bytes.empty()) return 1;
  if (vornTestWriteFile(argv[1], bytes).empty()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
