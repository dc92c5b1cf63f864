// Fuzz target: the audio layer's open-and-decode path, as the song clock uses it: the file's
// bytes are opened from memory, decoded whole, started (offline: no device), moved to its first
// and last frames, and its spectrum taken there. A refusal (null stream, error code) is the
// expected answer to bad data; a crash, a sanitizer report, an empty song that opens, or a
// spectrum that is not finite are faults.
//
// Every Ogg page carries a CRC of its bytes, so nearly every mutation would be thrown away at the
// page level before the Vorbis decoder or our own checks see it. The target therefore puts right
// the CRC of every whole page it finds before opening: mutations then reach the headers (rate,
// channels, lengths), the packets and the stream's end.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/spectrum.h"
#include "platform/audio.h"

static void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_audio: %s\n", what);
    std::abort();
  }
}

static void checkSpectrum() {
  const float* values = platformAudioGetSpectrum();
  for (int k = 0; k < spectrumSize; ++k)
    check(std::isfinite(values[k]) && values[k] >= 0.0f, "spectrum value not finite");
}

// The Ogg page checksum: CRC-32, polynomial 0x04c11db7, not reflected, initial value 0.
static uint32_t oggCrc(const uint8_t* bytes, size_t length) {
  static uint32_t table[256];
  if (!table[1]) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      table[i] = r;
    }
  }
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 255];
  return crc;
}

static void fixPageChecksums(std::vector<uint8_t>* file) {
  uint8_t* d = file->data();
  size_t n = file->size();
  for (size_t p = 0; p + 27 <= n;) {
    if (std::memcmp(d + p, "OggS", 4) != 0) {
      ++p;
      continue;
    }
    size_t segments = d[p + 26];
    if (p + 27 + segments > n) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += d[p + 27 + i];
    size_t end = p + 27 + segments + body;
    if (end > n) break;
    std::memset(d + p + 22, 0, 4);
    uint32_t crc = oggCrc(d + p, end - p);
    for (int i = 0; i < 4; ++i) d[p + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    p = end;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  static bool ready = false;
  if (!ready) {
    platformAudioSetOffline(true);
    check(platformAudioInit(), "offline audio init failed");
    ready = true;
  }
  if (size > 0x7fffffff) return 0;
  std::vector<uint8_t> file(input, input + size);
  fixPageChecksums(&file);
  const uint8_t* data = file.data();
  // The last bit of the size picks looping, so both modes of the song clock are covered.
  unsigned mode = (size & 1) ? audioModeLoop : 0;
  PlatformAudioStream* stream = platformAudioOpen(data, static_cast<int32_t>(size), mode);
  if (!stream) {
    check(platformAudioGetError() != 0, "refused without an error code");
    return 0;
  }
  int64_t frames = platformAudioFrameCount(stream);
  check(frames > 0 && platformAudioPcm(stream) != nullptr, "opened an empty song");
  check(platformAudioPlay(stream, false) == 0, "play failed");
  checkSpectrum();
  platformAudioSetFrame(stream, frames - 1);
  check(platformAudioGetFrame(stream) == frames - 1, "position not where it was set");
  checkSpectrum();
  platformAudioSetTime(stream, platformAudioGetTime(stream));
  checkSpectrum();
  platformAudioCloseStream(stream);
  return 0;
}
