// The play cursor of the audio layer: which frame is handed to the device next, which frame is
// audible now, and the millisecond <-> frame arithmetic. Pure code with the time passed in, so it
// can be driven by a virtual clock; the layer calls it under the audio device lock.
//
// Numeric contracts (44100 frames per second):
//   ms of a frame   = floor(frame * 1000 / 44100)
//   frame of a ms   = ceil(ms * 44.1)        -> msOfFrame(frameOfMs(ms)) == ms for every ms >= 0,
//                                               so re-seeking to a position read back never creeps.
//   audible frame   = frames handed out at the last callback - the device's latency (one buffer
//                     for SDL, the queued buffers for waveOut) + elapsed x 44100,
//                     never more than handed out, never backwards except on a seek.
#pragma once
#include <cstdint>

constexpr int audioRate = 44100;
constexpr int audioBufferFrames = 1024;

int32_t audioMsOfFrame(int64_t frame);   // frame >= 0
int64_t audioFrameOfMs(int64_t ms);      // negative ms clamp to frame 0

struct AudioCursor {
  const int16_t* pcm = nullptr;  // interleaved stereo, frameCount frames
  int64_t frameCount = 0;
  bool loop = false;
  bool paused = true;
  bool offline = false;          // no device: the position is whatever the caller set
  bool endReported = false;
  // Frames are counted along the play, not wrapped: with looping they grow past frameCount, and
  // without it the silence after the end is counted too.
  int64_t next = 0;              // the next frame the device callback copies
  int64_t mark = 0;              // `next` at the last callback (or at a seek)
  int64_t markMicros = 0;        // when that was
  int64_t lastAudible = 0;       // the audible frame last reported
  int64_t latencyFrames = audioBufferFrames;  // handed out but not yet heard, at a callback
};

void audioCursorReset(AudioCursor* c, const int16_t* pcm, int64_t frameCount, bool loop);

// Moves the play to `frame` (at least 0; at most frameCount unless looping); the audible frame becomes `frame` now.
void audioCursorSeek(AudioCursor* c, int64_t frame, int64_t nowMicros);
void audioCursorSetPaused(AudioCursor* c, bool paused, int64_t nowMicros);

// The audible frame, counted along the play (see the contract above). Offline: the set frame.
int64_t audioCursorAudible(AudioCursor* c, int64_t nowMicros);
// That frame as a position in the song: wrapped when looping, at most frameCount otherwise.
int64_t audioCursorSongFrame(const AudioCursor* c, int64_t playFrame);

// The device callback's work: fills `frames` stereo frames of `out` (silence while paused and
// after the end). Returns true exactly once for a non-looping song: at the first callback that
// finds nothing left to hand out, so every frame of the song has reached the device before the
// end is reported.
bool audioCursorFill(AudioCursor* c, int16_t* out, int frames, int64_t nowMicros);
