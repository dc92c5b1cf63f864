#include "platform/silentdevice.h"

#include <algorithm>

#include "platform/audiocursor.h"

namespace {
PlatformAudioFill deviceFill = nullptr;
bool deviceOpen = false;
bool started = false;
int lockDepth = 0;
int64_t startMicros = 0;
int64_t framesHandedOut = 0;
int16_t discarded[audioBufferFrames * 2];  // what the fill writes goes nowhere

void catchUp() {
  const int64_t due = silentAudioFramesDue(platformMicros() - startMicros);
  while (framesHandedOut < due) {
    const int frames = static_cast<int>(std::min<int64_t>(due - framesHandedOut, audioBufferFrames));
    deviceFill(discarded, frames);
    framesHandedOut += frames;
  }
}
}  // namespace

int64_t silentAudioFramesDue(int64_t elapsedMicros) {
  return std::max<int64_t>(elapsedMicros, 0) * audioRate / 1000000;
}

bool silentAudioDeviceInit(PlatformAudioFill fill, int* latencyFrames) {
  deviceFill = fill;
  deviceOpen = true;
  started = false;
  lockDepth = 0;
  framesHandedOut = 0;
  *latencyFrames = 0;
  return true;
}

void silentAudioDeviceStart() {
  if (!deviceOpen || started) return;
  started = true;
  startMicros = platformMicros();
  framesHandedOut = 0;
}

void silentAudioDeviceLock() {
  // Only the outermost lock plays: the fill itself may lead to nothing that locks again, but a
  // caller holding the lock must find the cursor as it left it.
  if (lockDepth++ == 0 && started) catchUp();
}

void silentAudioDeviceUnlock() {
  if (lockDepth > 0) --lockDepth;
}

void silentAudioDeviceDiscard() {}

void silentAudioDeviceShutdown() {
  deviceOpen = false;
  started = false;
  lockDepth = 0;
}
