// The decoder-independent half of song decoding: see platform/songdecode.h.
#include "platform/songdecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/audio.h"

namespace {
// What a song may be: rates a decoder meets in practice, and at most an hour (635 MB decoded).
constexpr long minSongRate = 8000, maxSongRate = 192000;
constexpr int64_t maxSongSeconds = 3600;

inline int16_t toSample(float x) {
  long v = std::lrintf(x * 32768.0f);
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Decodes the song, or only frames [first, end) of it where that can be done exactly (first <
// 0: the whole song). *windowFirst and *songFrames say what was decoded.
int decode(const SongDecoderApi& api, const void* data, int32_t length, std::vector<int16_t>* pcm,
           int64_t first, int64_t end, int64_t* windowFirst, int64_t* songFrames) {
  *windowFirst = 0;
  *songFrames = 0;
  if (!data || length <= 0) return audioErrFileFormat;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  void* decoder = nullptr;
  int channels = 0;
  long rate = 0;
  int64_t total = 0;
  int error = api.open(bytes, static_cast<size_t>(length), &decoder, &channels, &rate, &total);
  if (error != audioErrNone) return error;
  // Vorbis allows any rate from 1 Hz; resampling a few seconds "at 1 Hz" to 44100 Hz would ask
  // for days of audio. Real music lies well inside this range.
  if (channels < 1 || channels > 2 || rate < minSongRate || rate > maxSongRate)
    error = audioErrFileFormat;
  // The length in the last page's header is only a claim: a damaged one may say anything, so it
  // only sizes the first allocation, never beyond the longest song accepted.
  const int64_t limit = maxSongSeconds * rate;
  // A part: the claimed length is the song's (a complete file's last page says it exactly).
  const bool part = error == audioErrNone && first >= 0 && api.seek && rate == audioRate &&
                    total > 0 && total <= limit;
  int64_t wanted = limit;  // frames to decode, at most
  if (part) {
    first = std::min(first, total);
    end = std::min(std::max(end, first), total);
    wanted = end - first;
    if (first > 0 && !api.seek(decoder, first)) error = audioErrFileLoad;
    *windowFirst = first;
    *songFrames = total;
    pcm->reserve(static_cast<size_t>(wanted) * 2);
  } else if (error == audioErrNone && total > 0) {
    pcm->reserve(static_cast<size_t>(std::min<int64_t>(total, limit)) * 2);
  }
  while (error == audioErrNone && !(part && static_cast<int64_t>(pcm->size() / 2) >= wanted)) {
    float** channelData = nullptr;
    int blockChannels = 0;
    long blockRate = 0;
    long n = api.read(decoder, &channelData, &blockChannels, &blockRate);
    if (n == 0) break;
    if (n < 0) {
      error = static_cast<int>(-n);
      break;
    }
    if (blockChannels != channels || blockRate != rate) {
      error = audioErrFileFormat;  // a chained stream that changes layout midway
      break;
    }
    // A few kilobytes of silence can decode to hours: stop before that takes all the memory.
    if (static_cast<int64_t>(pcm->size() / 2) + n > limit) {
      error = audioErrMemory;
      break;
    }
    if (part) n = static_cast<long>(std::min<int64_t>(n, wanted - static_cast<int64_t>(pcm->size() / 2)));
    size_t at = pcm->size();
    pcm->resize(at + 2 * static_cast<size_t>(n));  // normally within the reserve
    int16_t* out = pcm->data() + at;
    const float* left = channelData[0];
    const float* right = channelData[channels == 1 ? 0 : 1];
    for (long i = 0; i < n; ++i) {
      // Round to nearest; full-scale peaks clip rather than wrap.
      out[2 * i] = toSample(left[i]);
      out[2 * i + 1] = toSample(right[i]);
    }
  }
  api.close(decoder);
  // Decoders play a truncated file up to its last whole page without complaint; this is how we
  // tell it is cut.
  if (error == audioErrNone && !vornOggEndsWithFinalPage(bytes, static_cast<size_t>(length)))
    error = audioErrFileLoad;
  if (part) {
    // A part may be empty (asked for past the end); the song is not.
    if (error == audioErrNone && static_cast<int64_t>(pcm->size() / 2) != wanted)
      error = audioErrFileLoad;  // the song ends before its last page says
    return error;
  }
  if (error == audioErrNone && pcm->empty()) error = audioErrFileLoad;
  if (error == audioErrNone && rate != audioRate) *pcm = vornResampleStereo(*pcm, rate);
  if (error == audioErrNone) *songFrames = static_cast<int64_t>(pcm->size() / 2);
  return error;
}
}  // namespace

bool vornOggEndsWithFinalPage(const unsigned char* data, size_t length) {
  const size_t maxPage = 27 + 255 + 255 * 255;
  if (length < 27) return false;
  size_t lowest = length > maxPage ? length - maxPage : 0;
  for (size_t p = length - 27 + 1; p-- > lowest;) {
    if (std::memcmp(data + p, "OggS", 4) != 0 || data[p + 4] != 0) continue;
    size_t segments = data[p + 26];
    if (p + 27 + segments > length) continue;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[p + 27 + i];
    if (p + 27 + segments + body == length) return (data[p + 5] & 0x04) != 0;
  }
  return false;
}

std::vector<int16_t> vornResampleStereo(const std::vector<int16_t>& in, long rate) {
  int64_t inFrames = static_cast<int64_t>(in.size() / 2);
  int64_t outFrames = inFrames * audioRate / rate;
  std::vector<int16_t> out(static_cast<size_t>(outFrames * 2));
  for (int64_t i = 0; i < outFrames; ++i) {
    double at = static_cast<double>(i) * rate / audioRate;
    int64_t j = static_cast<int64_t>(at);
    double f = at - j;
    int64_t k = std::min(j + 1, inFrames - 1);
    for (int ch = 0; ch < 2; ++ch) {
      double v = in[2 * j + ch] * (1.0 - f) + in[2 * k + ch] * f;
      out[2 * i + ch] = static_cast<int16_t>(std::lround(v));
    }
  }
  return out;
}

int vornDecodeSongWith(const SongDecoderApi& decoder, const void* data, int32_t length,
                       std::vector<int16_t>* stereo) {
  int64_t windowFirst = 0, songFrames = 0;
  return vornDecodeSongPart(decoder, data, length, -1, -1, stereo, &windowFirst, &songFrames);
}

int vornDecodeSongPart(const SongDecoderApi& decoder, const void* data, int32_t length,
                       int64_t first, int64_t end, std::vector<int16_t>* stereo,
                       int64_t* windowFirst, int64_t* songFrames) {
  stereo->clear();
  try {
    int error = decode(decoder, data, length, stereo, first, end, windowFirst, songFrames);
    if (error != audioErrNone) stereo->clear();
    return error;
  } catch (const std::bad_alloc&) {
    stereo->clear();
    return audioErrMemory;
  }
}

int vornDecodeSong(const void* data, int32_t length, std::vector<int16_t>* stereo) {
  return vornDecodeSongWith(VORN_SONG_DECODER, data, length, stereo);
}
