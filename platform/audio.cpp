// The audio layer, the same on every system; only the output device is per system.
//
//   decode   the whole song to 16-bit stereo at 44100 Hz during start-up (a few tenths of a
//            second for a full song), so the device callback is a plain copy and seeking is free
//            (platform/songdecode.h: libvorbisfile or stb_vorbis, as the build chooses)
//   output   the system's device (platform.h, "audio output"): 44100 Hz S16 stereo, asking
//            for frames on its own thread; the fill hands out frames from the play cursor
//            (platform/audiocursor.h) under the device's lock. Or, without sound, the silent
//            device (platform/silentdevice.h), which asks for them at the clock's pace
//   spectrum computed on the main thread from the decoded song at the audible frame
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "music/spectrum.h"
#include "platform/platform.h"
#include "platform/silentdevice.h"
#include "platform/songdecode.h"

struct PlatformAudioStream {
  std::vector<int16_t> pcm;  // frames [pcmFirst, pcmFirst + pcm.size() / 2) of the song
  int64_t pcmFirst = 0;
  int64_t frameCount = 0;    // the whole song's
  // A part's file (the caller keeps it while the stream is open): the rest of the song is
  // decoded from it should a frame outside the part be asked for.
  const void* file = nullptr;
  int32_t fileLength = 0;
  AudioCursor cursor;
  PlatformAudioCallback endCallback = nullptr;
  void* endUser = nullptr;
  PlatformAudioCallback syncCallback = nullptr;
  void* syncUser = nullptr;
};

// The output behind the layer: the system's device, or the silent one.
struct AudioDevice {
  bool (*init)(PlatformAudioFill fill, int* latencyFrames);
  void (*start)();
  void (*lock)();
  void (*unlock)();
  void (*discard)();
  void (*shutdown)();
};
static const AudioDevice systemDevice = {
    platformAudioDeviceInit,   platformAudioDeviceStart,   platformAudioDeviceLock,
    platformAudioDeviceUnlock, platformAudioDeviceDiscard, platformAudioDeviceShutdown};
static const AudioDevice silentDevice = {
    silentAudioDeviceInit,   silentAudioDeviceStart,   silentAudioDeviceLock,
    silentAudioDeviceUnlock, silentAudioDeviceDiscard, silentAudioDeviceShutdown};

static int lastError = audioErrNone;
static bool offlineMode = false;
static bool silentMode = false;
static const AudioDevice* device = &systemDevice;
static bool initialized = false;
static bool deviceOpen = false;
static int deviceLatency = audioBufferFrames;  // frames between the fill and the ear
static PlatformAudioStream* playing = nullptr;  // the stream on channel 0
static bool spectrumActive = false;
static int64_t partFirst = -1, partEnd = -1;  // the part the next offline open decodes
// What platformAudioPredecode decoded, for the next open of the same bytes.
static struct {
  const void* data = nullptr;
  int32_t length = 0;
  int error = audioErrNone;
  std::vector<int16_t> pcm;
  int64_t first = 0, frameCount = 0;
} predecoded;
static float spectrumValues[spectrumSize];

float platformAudioVersion() { return platformAudioLayerVersion; }
int platformAudioGetError() { return lastError; }

static int64_t nowMicros() { return platformMicros(); }

// ---- device -----------------------------------------------------------------------------

static void deviceFill(int16_t* out, int frames) {
  // The device holds its lock around this call: the cursor is ours alone here.
  PlatformAudioStream* stream = playing;
  if (!stream) {
    std::memset(out, 0, sizeof(int16_t) * 2 * frames);
    return;
  }
  if (audioCursorFill(&stream->cursor, out, frames, nowMicros()) && stream->endCallback)
    stream->endCallback(stream, nullptr, 0, stream->endUser);
}

static void lockDevice() {
  if (deviceOpen) device->lock();
}
static void unlockDevice() {
  if (deviceOpen) device->unlock();
}

void platformAudioSetOffline(bool offline) { offlineMode = offline; }
bool platformAudioOffline() { return offlineMode; }
void platformAudioSetSilent(bool silent) { silentMode = silent; }
bool platformAudioSilent() { return silentMode; }

bool platformAudioInit() {
  if (initialized) {
    lastError = audioErrAlreadyInitialized;
    return false;
  }
  if (!offlineMode) {
    device = silentMode ? &silentDevice : &systemDevice;
    if (!device->init(deviceFill, &deviceLatency)) {
      lastError = audioErrInitOutput;
      return false;
    }
    deviceOpen = true;
  }
  initialized = true;
  lastError = audioErrNone;
  return true;
}

void platformAudioHalt() {
  if (deviceOpen) {
    device->shutdown();  // waits for the fill to return; it never runs again
    deviceOpen = false;
  }
}

void platformAudioClose() {
  platformAudioHalt();
  playing = nullptr;
  initialized = false;
}

// Whether the stream holds the whole song (else a part, offline only).
static bool holdsWholeSong(const PlatformAudioStream* stream) {
  return stream->pcmFirst == 0 && static_cast<int64_t>(stream->pcm.size() / 2) == stream->frameCount;
}

static PlatformAudioStream* newStream(std::vector<int16_t>* pcm, unsigned mode,
                                      int64_t pcmFirst = 0, int64_t frameCount = -1) {
  PlatformAudioStream* stream = new (std::nothrow) PlatformAudioStream;
  if (!stream) {
    lastError = audioErrMemory;
    return nullptr;
  }
  stream->pcm.swap(*pcm);
  stream->pcmFirst = pcmFirst;
  stream->frameCount =
      frameCount >= 0 ? frameCount : static_cast<int64_t>(stream->pcm.size() / 2);
  // A part is never played (offline only): the cursor only keeps the position.
  audioCursorReset(&stream->cursor, holdsWholeSong(stream) ? stream->pcm.data() : nullptr,
                   stream->frameCount, (mode & audioModeLoop) != 0);
  stream->cursor.offline = offlineMode;
  stream->cursor.latencyFrames = deviceLatency;
  lastError = audioErrNone;
  return stream;
}

PlatformAudioStream* platformAudioOpen(const void* data, int32_t length, unsigned mode) {
  if (!initialized) {
    lastError = audioErrNotInitialized;
    return nullptr;
  }
  std::vector<int16_t> pcm;
  const bool part = offlineMode && partFirst >= 0 && (mode & audioModeLoop) == 0;
  int64_t pcmFirst = 0, frameCount = 0;
  int error;
  if (!part && data && data == predecoded.data && length == predecoded.length) {
    error = predecoded.error;
    pcm.swap(predecoded.pcm);
    pcmFirst = predecoded.first;
    frameCount = predecoded.frameCount;
  } else {
    error = vornDecodeSongPart(VORN_SONG_DECODER, data, length, part ? partFirst : -1, partEnd,
                               &pcm, &pcmFirst, &frameCount);
  }
  predecoded.data = nullptr;
  predecoded.pcm.clear();
  partFirst = partEnd = -1;  // for this open only
  if (error != audioErrNone) {
    lastError = error;
    return nullptr;
  }
  PlatformAudioStream* stream = newStream(&pcm, mode, pcmFirst, frameCount);
  if (stream && !holdsWholeSong(stream)) {
    stream->file = data;
    stream->fileLength = length;
  }
  return stream;
}

void platformAudioPredecode(const void* data, int32_t length) {
  predecoded.pcm.clear();
  predecoded.error = vornDecodeSongPart(VORN_SONG_DECODER, data, length, -1, -1, &predecoded.pcm,
                                        &predecoded.first, &predecoded.frameCount);
  predecoded.data = data;
  predecoded.length = length;
}

void platformAudioDecodePart(int64_t first, int64_t end) {
  partFirst = first < 0 ? -1 : first;
  partEnd = std::max(end, partFirst);
}

// Makes sure the song's frames [first, first + count) (within the song) are decoded: a part
// that lacks any of them gives way to the whole song, so what is asked for is always exact.
static void needFrames(PlatformAudioStream* stream, int64_t first, int64_t count) {
  const int64_t end = std::min(first + std::max<int64_t>(count, 0), stream->frameCount);
  first = std::max<int64_t>(first, 0);
  if (first >= end || !stream->file) return;
  if (first >= stream->pcmFirst &&
      end <= stream->pcmFirst + static_cast<int64_t>(stream->pcm.size() / 2))
    return;
  if (std::getenv("VORN_DEBUG_SONG_PART"))
    std::fprintf(stderr, "vorn-song-part frames %lld..%lld outside %lld..%lld: decoding the whole song\n",
                 static_cast<long long>(first), static_cast<long long>(end),
                 static_cast<long long>(stream->pcmFirst),
                 static_cast<long long>(stream->pcmFirst + static_cast<int64_t>(stream->pcm.size() / 2)));
  std::vector<int16_t> whole;
  int error = vornDecodeSong(stream->file, stream->fileLength, &whole);
  if (error != audioErrNone || static_cast<int64_t>(whole.size() / 2) != stream->frameCount) {
    // The part decoded, so the file is playable; a song that then decodes differently as a whole
    // has no one true sample to give.
    std::fprintf(stderr, "VORN: the song decodes to %lld frames as a whole but claims %lld\n",
                 static_cast<long long>(whole.size() / 2),
                 static_cast<long long>(stream->frameCount));
    std::abort();
  }
  stream->pcm.swap(whole);
  stream->pcmFirst = 0;
  stream->file = nullptr;
  stream->cursor.pcm = stream->pcm.data();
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
  if (deviceOpen) device->start();
  return 0;
}

void platformAudioSetPaused(int channel, bool paused) {
  if (channel != 0 || !playing) return;
  lockDevice();
  audioCursorSetPaused(&playing->cursor, paused, nowMicros());
  unlockDevice();
  if (deviceOpen) device->discard();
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
  if (deviceOpen && stream == playing) device->discard();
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
  needFrames(playing, frame - spectrumFftSize, spectrumFftSize);
  // Frames outside the decoded part are outside the song there: silence, as before its start.
  vornComputeSpectrum(playing->pcm.data(), static_cast<int64_t>(playing->pcm.size() / 2),
                      frame - playing->pcmFirst, spectrumValues);
  return spectrumValues;
}

int64_t platformAudioFrameCount(const PlatformAudioStream* stream) {
  return stream ? stream->frameCount : 0;
}

const int16_t* platformAudioPcm(PlatformAudioStream* stream) {
  if (!stream) return nullptr;
  needFrames(stream, 0, stream->frameCount);
  return stream->pcm.data();
}

const int16_t* platformAudioPcmFrames(PlatformAudioStream* stream, int64_t first, int64_t count) {
  if (!stream || first < 0 || count < 0 || first + count > stream->frameCount) return nullptr;
  if (count == 0) return stream->pcm.data();
  needFrames(stream, first, count);
  return stream->pcm.data() + 2 * (first - stream->pcmFirst);
}
