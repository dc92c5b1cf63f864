// The audio layer on SDL2 audio and libvorbisfile.
//
//   decode   the whole song to 16-bit stereo at 44100 Hz during start-up (a few tenths of a
//            second for a full song), so the device callback is a plain copy and seeking is free
//   output   one SDL device, 44100 Hz S16 stereo, 1024-frame buffers; the callback hands out
//            frames from the play cursor (platform/audiocursor.h) under SDL's device lock
//   spectrum computed on the main thread from the decoded song at the audible frame
#include "platform/audio.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "music/spectrum.h"
#include "platform/platform.h"

struct PlatformAudioStream {
  std::vector<int16_t> pcm;
  AudioCursor cursor;
  PlatformAudioCallback endCallback = nullptr;
  void* endUser = nullptr;
  PlatformAudioCallback syncCallback = nullptr;
  void* syncUser = nullptr;
};

static int lastError = audioErrNone;
static bool offlineMode = false;
static bool initialized = false;
static SDL_AudioDeviceID device = 0;
static PlatformAudioStream* playing = nullptr;  // the stream on channel 0
static bool spectrumActive = false;
static float spectrumValues[spectrumSize];

float platformAudioVersion() { return platformAudioLayerVersion; }
int platformAudioGetError() { return lastError; }

static int64_t nowMicros() {
  static const uint64_t frequency = SDL_GetPerformanceFrequency();
  uint64_t counter = SDL_GetPerformanceCounter();
  return static_cast<int64_t>(counter / frequency * 1000000 +
                              counter % frequency * 1000000 / frequency);
}

// ---- decoding ----------------------------------------------------------------------------

namespace {
// What a song may be: rates a decoder meets in practice, and at most an hour (635 MB decoded).
constexpr long minSongRate = 8000, maxSongRate = 192000;
constexpr int64_t maxSongSeconds = 3600;

struct MemorySource {
  const unsigned char* data;
  size_t length;
  size_t position;
};

size_t memoryRead(void* into, size_t size, size_t count, void* source) {
  MemorySource* m = static_cast<MemorySource*>(source);
  size_t want = size * count;
  size_t n = std::min(want, m->length - m->position);
  std::memcpy(into, m->data + m->position, n);
  m->position += n;
  return size ? n / size : 0;
}

int memorySeek(void* source, ogg_int64_t offset, int whence) {
  MemorySource* m = static_cast<MemorySource*>(source);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->length;
  ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(m->length)) return -1;
  m->position = static_cast<size_t>(to);
  return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->position); }

int errorOfVorbis(int code) {
  switch (code) {
    case OV_ENOTVORBIS: return audioErrFileFormat;
    case OV_EVERSION: return audioErrFileVersion;
    default: return audioErrFileLoad;
  }
}

// An Ogg stream ends with a complete page that carries the end-of-stream flag. vorbisfile plays a
// truncated file up to its last whole page without complaint; this is how we tell it is cut.
bool endsWithFinalPage(const unsigned char* data, size_t length) {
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

// Linear interpolation to 44100 Hz: enough for a song encoded at another rate to keep its timing.
std::vector<int16_t> resample(const std::vector<int16_t>& in, long rate) {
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

inline int16_t toSample(float x) {
  long v = std::lrintf(x * 32768.0f);
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

bool decode(const void* data, int32_t length, std::vector<int16_t>* pcm) {
  if (!data || length <= 0) {
    lastError = audioErrFileFormat;
    return false;
  }
  MemorySource source{static_cast<const unsigned char*>(data), static_cast<size_t>(length), 0};
  ov_callbacks callbacks{memoryRead, memorySeek, nullptr, memoryTell};
  OggVorbis_File file;
  int opened = ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
  if (opened != 0) {
    lastError = errorOfVorbis(opened);
    return false;
  }
  vorbis_info* info = ov_info(&file, -1);
  const int channels = info->channels;
  const long rate = info->rate;
  // Vorbis allows any rate from 1 Hz; resampling a few seconds "at 1 Hz" to 44100 Hz would ask
  // for days of audio. Real music lies well inside this range.
  bool ok = channels >= 1 && channels <= 2 && rate >= minSongRate && rate <= maxSongRate;
  if (!ok) lastError = audioErrFileFormat;
  // The length in the last page's header is only a claim: a damaged one may say anything, so it
  // only sizes the first allocation, never beyond the longest song accepted.
  ogg_int64_t total = ov_pcm_total(&file, -1);
  const int64_t limit = maxSongSeconds * rate;
  if (ok && total > 0) pcm->reserve(static_cast<size_t>(std::min<int64_t>(total, limit)) * 2);
  while (ok) {
    float** channelData;
    int link;
    long n = ov_read_float(&file, &channelData, 4096, &link);
    if (n == 0) break;
    if (n == OV_HOLE) continue;  // a gap in the data: the pages around it still decode
    if (n < 0) {
      ok = false;
      lastError = errorOfVorbis(static_cast<int>(n));
      break;
    }
    vorbis_info* linkInfo = ov_info(&file, link);
    if (linkInfo->channels != channels || linkInfo->rate != rate) {
      ok = false;  // a chained stream that changes layout midway
      lastError = audioErrFileFormat;
      break;
    }
    // A few kilobytes of silence can decode to hours: stop before that takes all the memory.
    if (static_cast<int64_t>(pcm->size() / 2) + n > limit) {
      ok = false;
      lastError = audioErrMemory;
      break;
    }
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
  ov_clear(&file);
  if (ok && !endsWithFinalPage(source.data, source.length)) {
    ok = false;
    lastError = audioErrFileLoad;
  }
  if (ok && pcm->empty()) {
    ok = false;
    lastError = audioErrFileLoad;
  }
  if (ok && rate != audioRate) *pcm = resample(*pcm, rate);
  return ok;
}
}  // namespace

// ---- device -----------------------------------------------------------------------------

static void deviceCallback(void*, Uint8* bytes, int length) {
  // SDL holds the device lock around this call: the cursor is ours alone here.
  int frames = length / 4;
  int16_t* out = reinterpret_cast<int16_t*>(bytes);
  PlatformAudioStream* stream = playing;
  if (!stream) {
    std::memset(bytes, 0, length);
    return;
  }
  if (audioCursorFill(&stream->cursor, out, frames, nowMicros()) && stream->endCallback)
    stream->endCallback(stream, nullptr, 0, stream->endUser);
}

static void lockDevice() {
  if (device) SDL_LockAudioDevice(device);
}
static void unlockDevice() {
  if (device) SDL_UnlockAudioDevice(device);
}

void platformAudioSetOffline(bool offline) { offlineMode = offline; }
bool platformAudioOffline() { return offlineMode; }

bool platformAudioInit() {
  if (initialized) {
    lastError = audioErrAlreadyInitialized;
    return false;
  }
  if (!offlineMode) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      lastError = audioErrInitOutput;
      return false;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = audioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = audioBufferFrames;
    want.callback = deviceCallback;
    // No changes allowed: SDL converts whatever the hardware wants from exactly this format.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      lastError = audioErrInitOutput;
      return false;
    }
  }
  initialized = true;
  lastError = audioErrNone;
  return true;
}

void platformAudioHalt() {
  if (device) {
    SDL_CloseAudioDevice(device);  // waits for the callback to return; it never runs again
    device = 0;
  }
}

void platformAudioClose() {
  platformAudioHalt();
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  playing = nullptr;
  initialized = false;
}

static PlatformAudioStream* newStream(std::vector<int16_t>* pcm, unsigned mode) {
  PlatformAudioStream* stream = new (std::nothrow) PlatformAudioStream;
  if (!stream) {
    lastError = audioErrMemory;
    return nullptr;
  }
  stream->pcm.swap(*pcm);
  audioCursorReset(&stream->cursor, stream->pcm.data(),
                   static_cast<int64_t>(stream->pcm.size() / 2), (mode & audioModeLoop) != 0);
  stream->cursor.offline = offlineMode;
  lastError = audioErrNone;
  return stream;
}

PlatformAudioStream* platformAudioOpen(const void* data, int32_t length, unsigned mode) {
  if (!initialized) {
    lastError = audioErrNotInitialized;
    return nullptr;
  }
  std::vector<int16_t> pcm;
  try {
    if (!decode(data, length, &pcm)) return nullptr;
  } catch (const std::bad_alloc&) {
    lastError = audioErrMemory;
    return nullptr;
  }
  return newStream(&pcm, mode);
}

PlatformAudioStream* platformAudioOpenPcm(const int16_t* stereo, int64_t frameCount, unsigned mode) {
  if (!initialized) {
    lastError = audioErrNotInitialized;
    return nullptr;
  }
  if (!stereo || frameCount <= 0) {
    lastError = audioErrInvalidParam;
    return nullptr;
  }
  std::vector<int16_t> pcm(stereo, stereo + frameCount * 2);
  return newStream(&pcm, mode);
}

void platformAudioCloseStream(PlatformAudioStream* stream) {
  if (!stream) return;
  lockDevice();
  if (playing == stream) playing = nullptr;
  unlockDevice();
  delete stream;
}

void platformAudioSetEndCallback(PlatformAudioStream* stream, PlatformAudioCallback callback,
                                 void* user) {
  if (!stream) return;
  lockDevice();
  stream->endCallback = callback;
  stream->endUser = user;
  unlockDevice();
}

void platformAudioSetSyncCallback(PlatformAudioStream* stream, PlatformAudioCallback callback,
                                  void* user) {
  if (!stream) return;
  stream->syncCallback = callback;
  stream->syncUser = user;
}

int platformAudioPlay(PlatformAudioStream* stream, bool paused) {
  if (!stream || !initialized) {
    lastError = stream ? audioErrNotInitialized : audioErrInvalidParam;
    return -1;
  }
  lockDevice();
  stream->cursor.paused = true;
  audioCursorSeek(&stream->cursor, stream->cursor.next, nowMicros());
  audioCursorSetPaused(&stream->cursor, paused, nowMicros());
  playing = stream;
  unlockDevice();
  // The device starts with the first stream, so the output begins with the song's first frame.
  if (device) SDL_PauseAudioDevice(device, 0);
  return 0;
}

void platformAudioSetPaused(int channel, bool paused) {
  if (channel != 0 || !playing) return;
  lockDevice();
  audioCursorSetPaused(&playing->cursor, paused, nowMicros());
  unlockDevice();
}

int64_t platformAudioGetFrame(PlatformAudioStream* stream) {
  if (!stream) return 0;
  lockDevice();
  int64_t frame =
      audioCursorSongFrame(&stream->cursor, audioCursorAudible(&stream->cursor, nowMicros()));
  unlockDevice();
  return frame;
}

void platformAudioSetFrame(PlatformAudioStream* stream, int64_t frame) {
  if (!stream) return;
  lockDevice();
  audioCursorSeek(&stream->cursor, frame, nowMicros());
  unlockDevice();
}

int32_t platformAudioGetTime(PlatformAudioStream* stream) {
  return audioMsOfFrame(platformAudioGetFrame(stream));
}

void platformAudioSetTime(PlatformAudioStream* stream, int32_t ms) {
  platformAudioSetFrame(stream, audioFrameOfMs(ms));
}

void platformAudioSpectrumActive(bool active) { spectrumActive = active; }

const float* platformAudioGetSpectrum() {
  if (!spectrumActive || !playing) {
    std::fill(spectrumValues, spectrumValues + spectrumSize, 0.0f);
    return spectrumValues;
  }
  // The song is immutable while it plays: only the frame needs the lock.
  int64_t frame = platformAudioGetFrame(playing);
  vornComputeSpectrum(playing->pcm.data(), platformAudioFrameCount(playing), frame, spectrumValues);
  return spectrumValues;
}

int64_t platformAudioFrameCount(const PlatformAudioStream* stream) {
  return stream ? static_cast<int64_t>(stream->pcm.size() / 2) : 0;
}

const int16_t* platformAudioPcm(const PlatformAudioStream* stream) {
  return stream ? stream->pcm.data() : nullptr;
}
