// The audio output in a page: WebAudio. The page makes the AudioContext when the viewer clicks
// Run (browsers start sound only from a click); this device fills 1024-frame buffers through
// the shared layer's fill and schedules each one on the context's timeline right after the
// previous one, keeping kLeadFrames queued ahead of what the context is playing.
//
// A page has one thread, and the program draws on it: the fill runs from the pump, which the
// swap calls every frame and a timer of the page calls in between (the timer runs while the
// program waits for an animation frame or sleeps, never inside the program's own code). A
// software-rendered frame can take up to a second, so the queue is long (1.49 s);
// a seek or a pause drops what is queued but not yet heard and refills at once
// (platformAudioDeviceDiscard), so the ear follows the cursor as closely as on the desktop. The
// lock only has to keep the pump out while the layer holds it, which cannot happen on one
// thread; it is counted all the same.
//
// Where sound cannot start (no context, or one still not running two seconds after Run), the
// page's own clock stands in for the context's time: the same queue arithmetic, buffers counted
// but not played, so the piece goes on silent at the same pace (Module.vornPage.audio).
//
// Latency: after a pump the queue reaches between kLeadFrames and kLeadFrames + one buffer
// beyond the context's time, so the ear is that far behind the fill (the layer's audible-frame
// arithmetic takes the middle, kLeadFrames + half a buffer: off by 12 ms at most). If the page
// stalls for longer than the lead anyway, the queue runs dry: the next buffer starts where the
// context is then, and the clock, re-marked at that fill, follows the ear across the gap.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audiocursor.h"
#include "platform/platform.h"

namespace {
// 64 buffers (1.49 s): more than the slowest frames of software rendering on two busy cores
// (a new scene compiles its shaders first). The length costs nothing on seeks and pauses (they
// discard); it does end a song that long before its last buffer is heard.
constexpr int kLeadFrames = 64 * audioBufferFrames;

PlatformAudioFill deviceFill = nullptr;
bool deviceOpen = false;
bool started = false;
int lockDepth = 0;
std::vector<int16_t> buffer(audioBufferFrames * 2);
}  // namespace

// The page's side: Module.vornPage.audio (platform/web/vorn-page.js).
EM_JS(int, pageAudioOpen, (int rate), {
  const page = Module.vornPage;
  return page && page.audio && page.audio.open(rate) ? 1 : 0;
});
// Seconds of sound queued beyond the context's current time (negative: the queue ran dry).
EM_JS(double, pageAudioQueued, (), { return Module.vornPage.audio.queued(); });
EM_JS(void, pageAudioQueue, (const int16_t* samples, int frames), {
  Module.vornPage.audio.queue(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), frames);
});
EM_JS(void, pageAudioStart, (), { Module.vornPage.audio.start(); });
// Stops every queued buffer that has not begun; the one playing ends on its own.
EM_JS(void, pageAudioDiscard, (), { Module.vornPage.audio.discard(); });
EM_JS(void, pageAudioClose, (), { Module.vornPage.audio.close(); });

extern "C" EMSCRIPTEN_KEEPALIVE void vornWebAudioPump() {
  if (!deviceOpen || !started || lockDepth > 0) return;
  // The count is taken once, from the queue as the pump finds it: the context's clock runs on
  // while the buffers are made, and reading it again per buffer would queue a buffer or two
  // beyond the lead whenever filling is slow. The layer times the ear as the lead behind the
  // last fill, so every extra buffer would put its audible frame (and the spectrum read right
  // after a seek, which a pause repeats every frame) that much ahead of the sound.
  // A queue that ran dry counts as empty: the next buffer starts at the context's time.
  const double queuedFrames = std::max(0.0, pageAudioQueued() * audioRate);
  const int count = static_cast<int>(
      std::ceil((static_cast<double>(kLeadFrames) - queuedFrames) / audioBufferFrames));
  for (int i = 0; i < count; ++i) {
    deviceFill(buffer.data(), audioBufferFrames);
    pageAudioQueue(buffer.data(), audioBufferFrames);
  }
}

bool platformAudioDeviceInit(PlatformAudioFill fill, int* latencyFrames) {
  if (!pageAudioOpen(audioRate)) return false;
  deviceFill = fill;
  deviceOpen = true;
  started = false;
  lockDepth = 0;
  // The middle of the range the queue ends in after a pump (see the top of this file).
  *latencyFrames = kLeadFrames + audioBufferFrames / 2;
  return true;
}

void platformAudioDeviceStart() {
  if (!deviceOpen || started) return;
  started = true;
  pageAudioStart();
  vornWebAudioPump();
}

void platformAudioDeviceLock() { ++lockDepth; }
void platformAudioDeviceUnlock() { --lockDepth; }

void platformAudioDeviceDiscard() {
  if (!deviceOpen || !started) return;
  pageAudioDiscard();
  vornWebAudioPump();
}

void platformAudioDeviceShutdown() {
  if (!deviceOpen) return;
  deviceOpen = false;
  started = false;
  pageAudioClose();  // stops every queued buffer and closes the context: silence at once
}
