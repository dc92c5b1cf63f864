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
// `seek` (null where the library cannot) puts the next read at a frame, giving from there the
// very samples a read from the start gives; false if it cannot.
struct SongDecoderApi {
  const char* name;
  int (*open)(const unsigned char* data, size_t length, void** decoder, int* channels,
              long* rate, int64_t* claimedFrames);
  long (*read)(void* decoder, float*** channelData, int* channels, long* rate);
  void (*close)(void* decoder);
  bool (*seek)(void* decoder, int64_t frame);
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

// Only the frames [first, end) of the song (clamped to it), where a part can be decoded exactly:
// the decoder seeks, the song is at 44100 Hz and its length is known from the file. Then
// *windowFirst is the first frame decoded and *songFrames the song's length; otherwise the whole
// song is decoded (*windowFirst = 0, *songFrames its length). The same checks as for the whole
// song decide what is playable, but damage outside the part may pass unseen: a part serves
// offline rendering of a stretch of a song that has played whole before.
int vornDecodeSongPart(const SongDecoderApi& decoder, const void* data, int32_t length,
                       int64_t first, int64_t end, std::vector<int16_t>* stereo,
                       int64_t* windowFirst, int64_t* songFrames);

// Linear interpolation from `rate` to 44100 Hz (interleaved stereo in and out).
std::vector<int16_t> vornResampleStereo(const std::vector<int16_t>& in, long rate);
// Whether an Ogg stream ends with a complete page carrying the end-of-stream flag.
bool vornOggEndsWithFinalPage(const unsigned char* data, size_t length);
