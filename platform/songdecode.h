// Song decoding, shared by every platform: a whole Ogg Vorbis file in memory to 16-bit stereo at
// 44100 Hz. The Vorbis decoder itself is a small table of three functions, so that each build
// uses the library its system has (libvorbisfile on Linux, stb_vorbis where there is no
// libvorbis) while the checks that decide what is a playable song, the conversion to 16 bits and
// the resampling are the same code everywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One decoder library. `open` returns an audio error code (audioErrNone when the stream opens)
// and the layout of its first link; `read` hands out the next block of planar float samples
// (frames, 0 at the end, or -audio error code) with the block's own layout; `close` frees it.
struct SongDecoderApi {
  const char* name;
  int (*open)(const unsigned char* data, size_t length, void** decoder, int* channels,
              long* rate, int64_t* claimedFrames);
  long (*read)(void* decoder, float*** channelData, int* channels, long* rate);
  void (*close)(void* decoder);
};

extern const SongDecoderApi songDecoderVorbisfile;  // Linux (libvorbisfile)
extern const SongDecoderApi songDecoderStbVorbis;   // Windows (stb_vorbis)

// Decodes `data` with `decoder` to interleaved stereo at 44100 Hz: mono is doubled, other rates
// are resampled. Returns audioErrNone, or the audio error code of the failure:
//   audioErrFileFormat   not an Ogg Vorbis stream, or a layout we cannot play (not 1 or 2
//                        channels, a rate outside 8000..192000 Hz, a chain that changes layout)
//   audioErrFileVersion  a Vorbis version the decoder does not know
//   audioErrFileLoad     damaged, truncated (no final page) or empty
//   audioErrMemory       longer than an hour, or out of memory
int vornDecodeSongWith(const SongDecoderApi& decoder, const void* data, int32_t length,
                       std::vector<int16_t>* stereo);
// The same with this build's decoder.
int vornDecodeSong(const void* data, int32_t length, std::vector<int16_t>* stereo);

// Linear interpolation from `rate` to 44100 Hz (interleaved stereo in and out).
std::vector<int16_t> vornResampleStereo(const std::vector<int16_t>& in, long rate);
// Whether an Ogg stream ends with a complete page carrying the end-of-stream flag.
bool vornOggEndsWithFinalPage(const unsigned char* data, size_t length);
