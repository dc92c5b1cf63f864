// The song decoder on stb_vorbis (Windows, where Debian has no libvorbis): the whole decoder is
// one header (libstb-dev), compiled here.
//
// Unlike libvorbisfile it does not follow chained streams: a file of several links plays its
// first link only. The production's song has one.
#include <cstdlib>

#include "platform/audio.h"
#include "platform/songdecode.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wtype-limits"
#endif
#define STB_VORBIS_NO_STDIO 1
#define STB_VORBIS_NO_PUSHDATA_API 1
#include <stb/stb_vorbis.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {
// The failures as libvorbisfile names them (songdecode.h): "not Vorbis at all" apart from
// "Vorbis, but damaged".
int errorOfStb(int code) {
  switch (code) {
    case VORBIS_missing_capture_pattern:
    case VORBIS_invalid_first_page:
    case VORBIS_bad_packet_type:
    case VORBIS_ogg_skeleton_not_supported:
    case VORBIS_feature_not_supported:
    case VORBIS_too_many_channels:
      return audioErrFileFormat;
    case VORBIS_invalid_stream_structure_version: return audioErrFileVersion;
    case VORBIS_outofmem: return audioErrMemory;
    default: return audioErrFileLoad;
  }
}

struct StbDecoder {
  stb_vorbis* vorbis;
  int channels;
  long rate;
};

int openStb(const unsigned char* data, size_t length, void** decoder, int* channels, long* rate,
            int64_t* claimedFrames) {
  if (length > 0x7fffffff) return audioErrMemory;
  int error = 0;
  stb_vorbis* v = stb_vorbis_open_memory(data, static_cast<int>(length), &error, nullptr);
  // Header packets that do not decode (most often: the data ends inside them) hold no whole
  // Vorbis stream: libvorbisfile then finds none and says so as for any other file. Only a
  // version or memory failure is told apart.
  if (!v) {
    int code = errorOfStb(error);
    return code == audioErrFileVersion || code == audioErrMemory ? code : audioErrFileFormat;
  }
  stb_vorbis_info info = stb_vorbis_get_info(v);
  StbDecoder* d = static_cast<StbDecoder*>(std::malloc(sizeof(StbDecoder)));
  if (!d) {
    stb_vorbis_close(v);
    return audioErrMemory;
  }
  d->vorbis = v;
  d->channels = info.channels;
  d->rate = static_cast<long>(info.sample_rate);
  *channels = d->channels;
  *rate = d->rate;
  *claimedFrames = stb_vorbis_stream_length_in_samples(v);
  stb_vorbis_get_error(v);  // the length search leaves no error behind for the reads
  *decoder = d;
  return audioErrNone;
}

long readStb(void* decoder, float*** channelData, int* channels, long* rate) {
  StbDecoder* d = static_cast<StbDecoder*>(decoder);
  for (;;) {
    int frameChannels = 0;
    int n = stb_vorbis_get_frame_float(d->vorbis, &frameChannels, channelData);
    if (n > 0) {
      *channels = frameChannels;
      *rate = d->rate;
      return n;
    }
    // Zero samples: the end, or a failure. Running out of data is the end here as it is for
    // libvorbisfile; the caller's final-page check tells a cut file from a whole one.
    int error = stb_vorbis_get_error(d->vorbis);
    if (error == VORBIS__no_error || error == VORBIS_unexpected_eof) return 0;
    return -errorOfStb(error);
  }
}

void closeStb(void* decoder) {
  StbDecoder* d = static_cast<StbDecoder*>(decoder);
  stb_vorbis_close(d->vorbis);
  std::free(d);
}
}  // namespace

// No seek: stb_vorbis finds a frame by bisecting pages, and whether the samples after it equal
// those of a read from the start is not something it promises.
const SongDecoderApi songDecoderStbVorbis = {"stb_vorbis", openStb, readStb, closeStb, nullptr};
