#include "platform/audiocursor.h"

#include <algorithm>
#include <cstring>

int32_t audioMsOfFrame(int64_t frame) {
  return static_cast<int32_t>(frame * 1000 / audioRate);
}

int64_t audioFrameOfMs(int64_t ms) {
  if (ms <= 0) return 0;
  return (ms * 441 + 9) / 10;  // ceil(ms * 44.1) in integers: no rounding of 44.1 itself
}

void audioCursorReset(AudioCursor* c, const int16_t* pcm, int64_t frameCount, bool loop) {
  *c = AudioCursor();
  c->pcm = pcm;
  c->frameCount = frameCount;
  c->loop = loop;
}

void audioCursorSeek(AudioCursor* c, int64_t frame, int64_t nowMicros) {
  // With looping a frame past the end is a frame of a later pass: it wraps when read.
  frame = c->loop ? std::max<int64_t>(frame, 0) : std::clamp<int64_t>(frame, 0, c->frameCount);
  c->next = frame;
  c->mark = frame;
  c->markMicros = nowMicros;
  c->lastAudible = frame;
  // A seek back into the song re-arms the end report: the song will end (again) later.
  if (frame < c->frameCount) c->endReported = false;
}

void audioCursorSetPaused(AudioCursor* c, bool paused, int64_t nowMicros) {
  if (c->paused == paused) return;
  if (!paused) {
    // Everything handed out before the pause has been played meanwhile.
    c->lastAudible = std::max(c->lastAudible, c->next);
    c->mark = c->next;
    c->markMicros = nowMicros;
  } else {
    audioCursorAudible(c, nowMicros);
  }
  c->paused = paused;
}

int64_t audioCursorAudible(AudioCursor* c, int64_t nowMicros) {
  if (c->offline || c->paused) return c->lastAudible;
  int64_t elapsed = std::max<int64_t>(0, nowMicros - c->markMicros) * audioRate / 1000000;
  int64_t audible = std::min(c->mark - c->latencyFrames + elapsed, c->mark);
  audible = std::max(audible, c->lastAudible);
  c->lastAudible = audible;
  return audible;
}

int64_t audioCursorSongFrame(const AudioCursor* c, int64_t playFrame) {
  if (c->frameCount <= 0) return 0;
  if (c->loop) return playFrame % c->frameCount;
  return std::min(playFrame, c->frameCount);
}

bool audioCursorFill(AudioCursor* c, int16_t* out, int frames, int64_t nowMicros) {
  if (c->paused || c->frameCount <= 0) {
    std::memset(out, 0, sizeof(int16_t) * 2 * frames);
    return false;
  }
  bool endNow = false;
  if (c->loop) {
    int done = 0;
    while (done < frames) {
      int64_t at = c->next % c->frameCount;
      int n = static_cast<int>(std::min<int64_t>(frames - done, c->frameCount - at));
      std::memcpy(out + 2 * done, c->pcm + 2 * at, sizeof(int16_t) * 2 * n);
      done += n;
      c->next += n;
    }
  } else {
    int n = static_cast<int>(std::clamp<int64_t>(c->frameCount - c->next, 0, frames));
    if (n > 0) std::memcpy(out, c->pcm + 2 * c->next, sizeof(int16_t) * 2 * n);
    std::memset(out + 2 * n, 0, sizeof(int16_t) * 2 * (frames - n));
    // The silence after the end counts as handed out too: the audible frame then reaches the
    // end however fast the device asks for more.
    c->next += frames;
    if (n == 0 && !c->endReported) {
      c->endReported = true;
      endNow = true;
    }
  }
  c->mark = c->next;
  c->markMicros = nowMicros;
  return endNow;
}
