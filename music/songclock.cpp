// The song clock: plays the song through the audio layer and turns its millisecond position into
// SongTime (patterns of 16 beats). The arithmetic is done in long double, as the timeline's
// pattern boundaries were laid out against an extended-precision clock.
#include "music/songclock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/platform.h"
#include "shell/errors.h"
#include "shell/scratch.h"
#include "shell/shell.h"

float songTempo = 0.0f;
float pauseTime = 0.0f;
const float* spectrum = nullptr;

static PlatformAudioStream* musicStream = nullptr;
static int musicChannel = -1;
static unsigned char* musicFile = nullptr;  // the file as read, kept while the song is open
static char preparedPath[1024];               // the file musicFile holds before the song opens

// The start position asked for (--start): seconds, or patterns when startInPatterns.
static double startValue = 0.0;
static bool startInPatterns = false;

static bool debugClock() {
  static const bool enabled = [] {
    const char* v = std::getenv("VORN_DEBUG_CLOCK");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return enabled;
}

// The layer this clock was written against: older layers lack the exact seek round trip.
static constexpr float requiredAudioVersion = 1.0f;

void vornMusicPrepare(const char* path) {
  std::free(musicFile);
  musicFile = vornReadFile(path);
  platformAudioPredecode(musicFile, vornFileLength(path));
  std::snprintf(preparedPath, sizeof preparedPath, "%s", path);
}

void vornMusicStart(const char* path, float tempo, int loop) {
  songTempo = tempo;
  if (platformAudioVersion() < requiredAudioVersion) vornFatal("FMOD: Wrong DLL version!");
  if (!platformAudioInit()) {
    int code = platformAudioGetError();
    platformAudioClose();
    // A machine without a sound device can still play: the fatal text says how.
    if (code == audioErrInitOutput)
      vornFatalf("%s\n%s", vornFmodErrorText(code), vornNoSoundHint);
    vornFatal(vornFmodErrorText(code));
  }
  if (!musicFile || std::strcmp(preparedPath, path) != 0) {
    std::free(musicFile);
    musicFile = vornReadFile(path);
  }
  preparedPath[0] = '\0';
  int32_t length = vornFileLength(path);
  musicStream = platformAudioOpen(musicFile, length, loop ? 0x28002u : 0x28130u);
  // A file that is not a playable Ogg Vorbis stream would leave nothing to play or time by.
  if (!musicStream) vornFatalf("%s: %s", vornFmodErrorText(platformAudioGetError()), path);
  platformAudioSetEndCallback(musicStream, vornStreamCallback, nullptr);
  platformAudioSetSyncCallback(musicStream, vornStreamCallback, nullptr);
  platformAudioSpectrumActive(true);
  if (musicChannel < 0) {
    musicChannel = platformAudioPlay(musicStream, true);
    int64_t start = vornStartFrame();
    if (start > 0) platformAudioSetFrame(musicStream, start);
    platformAudioSetPaused(musicChannel, false);
  }
  vornSpectrumUpdate();
}

void vornMusicStop() {
  if (debugClock() && musicStream)
    std::fprintf(stderr, "vorn-clock stop ms=%d\n", platformAudioGetTime(musicStream));
  platformAudioCloseStream(musicStream);
  platformAudioClose();
  musicStream = nullptr;
  musicChannel = -1;
  std::free(musicFile);
  musicFile = nullptr;
}

uint32_t vornPauseSleepMs(uint32_t clockMs) {
  return static_cast<uint32_t>(std::trunc(std::sin(clockMs * 3.141582653589793) * 100 + 101));
}

SongTime vornSongTime() {
  if (pauseTime != 0.0f) {
    platformSleep(vornPauseSleepMs(platformTicks()));
    vornSongSeek(pauseTime);
    if (debugClock()) std::fprintf(stderr, "vorn-clock paused t=%.6f\n", pauseTime);
    return pauseTime;
  }
  int32_t ms = platformAudioGetTime(musicStream);
  SongTime t = vornSongTimeOfMs(ms, songTempo);
  // With the platform's clock in microseconds, so that a test can hold the song to it.
  if (debugClock())
    std::fprintf(stderr, "vorn-clock ms=%d t=%.6f us=%lld\n", ms, t,
                 static_cast<long long>(platformMicros()));
  return t;
}

void vornSongSeek(SongTime time) {
  int32_t ms = vornSeekMsOfSongTime(time, songTempo);
  if (debugClock()) std::fprintf(stderr, "vorn-clock seek t=%.6f ms=%d\n", time, ms);
  platformAudioSetTime(musicStream, ms);
}

SongTime vornSongTimeOfMs(int32_t ms, float tempo) {
  return static_cast<SongTime>(static_cast<long double>(ms) / 60000.0L * tempo * 0.0625L);
}

int32_t vornSeekMsOfSongTime(SongTime time, float tempo) {
  return static_cast<int32_t>(std::trunc(static_cast<long double>(time) * 16.0L / tempo * 60000.0L));
}

void vornSpectrumUpdate() { spectrum = platformAudioGetSpectrum(); }

signed char vornStreamCallback(void* stream, void* buffer, int length, void* userData) {
  (void)stream;
  (void)length;
  (void)userData;
  if (!buffer) ++quitRequests;
  return 1;
}

const char* vornFmodErrorText(unsigned code) {
  static const char* const texts[] = {
      "No errors",
      "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
      "This command failed because FSOUND_Init was not called",
      "Error initializing output device.",
      "The output device is already in use and cannot be reused.",
      "Playing the sound failed.",
      "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
      "Error setting cooperative level for hardware.",
      "Error creating hardware sound buffer.",
      "File not found",
      "Unknown file format",
      "Error loading file",
      "Not enough memory ",
      "The version number of this file format is not supported",
      "An invalid parameter was passed to this function",
      "Tried to use an EAX command on a non EAX enabled channel or output.",
      "Failed to allocate a new channel",
      "Recording not supported on this device",
      "Required Mediaplayer codec is not installed",
  };
  return code < sizeof texts / sizeof texts[0] ? texts[code] : "Unknown error";
}

// ---- start position and the offline clock ------------------------------------------------

void vornSetStartPosition(double value, int patterns) {
  startValue = value;
  startInPatterns = patterns != 0;
}

int64_t vornFrameOfSeconds(double seconds) {
  return static_cast<int64_t>(std::llround(static_cast<long double>(seconds) * audioRate));
}

int64_t vornFrameOfPatterns(double patterns, float tempo) {
  return static_cast<int64_t>(
      std::llround(static_cast<long double>(patterns) * 16.0L / tempo * 60.0L * audioRate));
}

int64_t vornStartFrame() {
  if (startInPatterns) return vornFrameOfPatterns(startValue, songTempo);
  return vornFrameOfSeconds(startValue);
}

void vornSongSetFrame(int64_t frame) { platformAudioSetFrame(musicStream, frame); }
int64_t vornSongFrame() { return platformAudioGetFrame(musicStream); }
int64_t vornSongFrameCount() { return platformAudioFrameCount(musicStream); }
const int16_t* vornSongPcm() { return platformAudioPcm(musicStream); }
const int16_t* vornSongPcmFrames(int64_t first, int64_t count) {
  return platformAudioPcmFrames(musicStream, first, count);
}
void vornMusicDecodePart(int64_t first, int64_t end) { platformAudioDecodePart(first, end); }
void vornMusicSetOffline(int offline) { platformAudioSetOffline(offline != 0); }
void vornMusicSetSilent(int silent) { platformAudioSetSilent(silent != 0); }

const char* const vornNoSoundHint = "To play without sound, start vorn with --no-sound.";
