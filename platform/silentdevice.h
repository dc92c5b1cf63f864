// The silent output: a device of the audio layer's shape (platform.h, "audio output") that
// needs no sound hardware and is the same on every system. It hands out frames at the pace of
// the system clock (platformMicros) and throws them away, so a machine without a sound device
// plays the song silent with every position, seek, pause, loop and end as a device would give
// them.
//
// It has no thread: it plays on the caller's. Whenever the layer takes its lock (which it does
// before every read or move of the play cursor), the device first catches up with the clock,
// calling the fill for exactly the frames due since it started, in pieces of at most one
// buffer. Its latency is 0: the frames handed out are the frames "heard", so the layer's
// audible frame is the clock's own, to the sample. The end callback therefore runs on the
// thread that reads the position (the main thread).
#pragma once
#include "platform/platform.h"

bool silentAudioDeviceInit(PlatformAudioFill fill, int* latencyFrames);
void silentAudioDeviceStart();   // the clock starts: frame 0 is due now
void silentAudioDeviceLock();    // catches up with the clock, then holds
void silentAudioDeviceUnlock();
void silentAudioDeviceDiscard();  // nothing queued: nothing to drop
void silentAudioDeviceShutdown();

// How many frames are due `elapsedMicros` after the start: floor(elapsed x 44100 / 10^6).
int64_t silentAudioFramesDue(int64_t elapsedMicros);
