// assetgen: writes every file of data/ (17 pictures and the song) from our own generators.
//
// Usage: assetgen OUTDIR [--pictures-only | --song-only]
// The output is deterministic: the same bytes on every run. The song and the pictures are made
// on two threads (the song is the longer job); each file is written whole through a rename.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "pictures.h"
#include "song.h"

namespace {
bool writePicture(const std::string& dir, const PictureSpec& spec) {
  Image img = spec.make();
  std::vector<uint8_t> jpeg = encodeJpeg(toBytes(img), img.width, img.height, spec.quality);
  std::string path = dir + "/" + spec.file;
  if (!writeFileAtomic(path, jpeg)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool writeSong(const std::string& dir) {
  auto t0 = std::chrono::steady_clock::now();
  std::vector<float> pcm = renderSong();
  auto t1 = std::chrono::steady_clock::now();
  std::vector<uint8_t> ogg = encodeSongOgg(pcm, songSampleRate);
  auto t2 = std::chrono::steady_clock::now();
  std::fprintf(stderr, "assetgen: song synthesized in %.1f s, encoded in %.1f s\n",
               std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
  std::string path = dir + "/" + songFileName;
  if (ogg.empty() || !writeFileAtomic(path, ogg)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: assetgen OUTDIR [--pictures-only | --song-only]\n");
    return 2;
  }
  std::string dir = argv[1];
  bool pictures = true, song = true;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pictures-only") == 0) song = false;
    else if (std::strcmp(argv[i], "--song-only") == 0) pictures = false;
    else {
      std::fprintf(stderr, "assetgen: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  mkdir(dir.c_str(), 0755);
  auto start = std::chrono::steady_clock::now();
  bool songOk = true, picturesOk = true;
  std::thread songThread;
  if (song) songThread = std::thread([&] { songOk = writeSong(dir); });
  if (pictures)
    for (const PictureSpec& spec : pictureSpecs) picturesOk = writePicture(dir, spec) && picturesOk;
  if (songThread.joinable()) songThread.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "assetgen: %s written in %.1f s\n", dir.c_str(), seconds);
  return songOk && picturesOk ? 0 : 1;
}
