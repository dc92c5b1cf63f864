// The audio layer: one song decoded whole from memory (Ogg Vorbis), played through SDL2 audio at
// 44100 Hz, 16-bit stereo, 1024-frame buffers; its position in milliseconds, seeking, looping, an
// end callback, and the spectrum at the audible position. It can also run without any device
// (offline rendering): the position is then set by the caller, frame by frame.
//
// Threads: the device callback runs on SDL's audio thread; the play cursor it advances is read
// and moved by the main thread only under SDL_LockAudioDevice. The end callback runs on the
// audio thread (on the main thread with the silent device, which has no thread). Everything
// else is main-thread only.
#pragma once
#include <cstdint>

#include "platform/audiocursor.h"

// The version of this layer; callers check it against the version they were written for.
constexpr float platformAudioLayerVersion = 1.0f;
float platformAudioVersion();

// Error codes: the numbering of the song clock's error texts (vornFmodErrorText).
enum PlatformAudioError {
  audioErrNone = 0,
  audioErrAlreadyInitialized = 1,
  audioErrNotInitialized = 2,
  audioErrInitOutput = 3,     // the output device cannot be opened
  audioErrPlay = 5,
  audioErrFileFormat = 10,    // not an Ogg Vorbis stream (or a layout we cannot play)
  audioErrFileLoad = 11,      // damaged or truncated stream
  audioErrMemory = 12,
  audioErrFileVersion = 13,   // a Vorbis version this decoder does not know
  audioErrInvalidParam = 14,
};
int platformAudioGetError();  // the code of the last failure

// Mode word of an open: only the loop bit counts. The song is always played in stereo.
constexpr unsigned audioModeLoop = 0x2;

// Offline: must be chosen before init. No device is opened; positions come from
// platformAudioSetFrame.
void platformAudioSetOffline(bool offline);
bool platformAudioOffline();

// Silent: must be chosen before init. The silent device (platform/silentdevice.h) stands in for
// the sound device: the song plays on the system clock, unheard, and positions, seeks, pauses,
// loops and the end are exactly as with a device.
void platformAudioSetSilent(bool silent);
bool platformAudioSilent();

bool platformAudioInit();   // opens the output (or nothing, offline); false with audioErrInitOutput
void platformAudioClose();  // closes the output and every stream

struct PlatformAudioStream;
typedef signed char (*PlatformAudioCallback)(void* stream, void* buffer, int length, void* user);

// Decodes the whole stream in `data` (not kept; offline, see platformAudioDecodePart) to 16-bit stereo at 44100 Hz: mono is doubled,
// other rates are resampled. Null with an error code on failure.
PlatformAudioStream* platformAudioOpen(const void* data, int32_t length, unsigned mode);
// Decodes the whole stream in `data` now, before the device is initialised (the start-up's
// pause): the next platformAudioOpen of the same bytes takes what was decoded, or the error
// found, instead of decoding again. Any other open decodes as usual.
void platformAudioPredecode(const void* data, int32_t length);
// A stream from PCM already decoded (interleaved stereo at 44100 Hz, copied).
PlatformAudioStream* platformAudioOpenPcm(const int16_t* stereo, int64_t frameCount, unsigned mode);
void platformAudioCloseStream(PlatformAudioStream* stream);

// Called on the audio thread with a null buffer once a non-looping stream has handed out its
// last frame. The sync callback is kept for callers that set one; our streams carry no sync
// points, so it is never called.
void platformAudioSetEndCallback(PlatformAudioStream* stream, PlatformAudioCallback callback,
                                 void* user);
void platformAudioSetSyncCallback(PlatformAudioStream* stream, PlatformAudioCallback callback,
                                  void* user);

// Starts the stream on the one channel (number 0), paused or not; -1 on failure.
int platformAudioPlay(PlatformAudioStream* stream, bool paused);
void platformAudioSetPaused(int channel, bool paused);

// Position in whole milliseconds of what is audible now; seeking to a position read back is exact.
// Negative positions seek to 0, positions past the end to the end.
int32_t platformAudioGetTime(PlatformAudioStream* stream);
void platformAudioSetTime(PlatformAudioStream* stream, int32_t ms);

// The spectrum (512 values, see music/spectrum.h) at the audible position of the playing stream,
// or zeros when the analysis is off. The array is the layer's and is rewritten by the next call.
void platformAudioSpectrumActive(bool active);
const float* platformAudioGetSpectrum();

// ---- frames, for the offline renderer and exact tests -----------------------------------
// Sets the position in frames (samples) from the song's start; with looping a position past the
// end wraps. Live, this is a seek.
void platformAudioSetFrame(PlatformAudioStream* stream, int64_t frame);
int64_t platformAudioGetFrame(PlatformAudioStream* stream);  // audible frame, within the song
int64_t platformAudioFrameCount(const PlatformAudioStream* stream);
// The decoded song: platformAudioFrameCount() interleaved stereo frames, valid until closed.
const int16_t* platformAudioPcm(PlatformAudioStream* stream);
// Its frames [first, first + count) (within the song; else null), valid until closed or until
// the next call of these two.
const int16_t* platformAudioPcmFrames(PlatformAudioStream* stream, int64_t first, int64_t count);
// Offline only: the next platformAudioOpen of a song that does not loop decodes just frames
// [first, end) where the decoder can do so exactly (see vornDecodeSongPart), and keeps `data`
// (which must then stay valid until the stream is closed) to decode the rest should a frame
// outside be asked for. first < 0: the whole song, as always live.
void platformAudioDecodePart(int64_t first, int64_t end);
