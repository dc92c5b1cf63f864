// The audio output on SDL2: one device, 44100 Hz S16 stereo, 1024-frame buffers, whose callback
// is the shared layer's fill.
#include <SDL.h>

#include "platform/audiocursor.h"
#include "platform/platform.h"

static SDL_AudioDeviceID device = 0;
static PlatformAudioFill deviceFill = nullptr;

static void deviceCallback(void*, Uint8* bytes, int length) {
  // SDL holds the device lock around this call.
  deviceFill(reinterpret_cast<int16_t*>(bytes), length / 4);
}

bool platformAudioDeviceInit(PlatformAudioFill fill, int* latencyFrames) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = audioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = audioBufferFrames;
  want.callback = deviceCallback;
  deviceFill = fill;
  // No changes allowed: SDL converts whatever the hardware wants from exactly this format.
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  *latencyFrames = audioBufferFrames;  // the callback's buffer is the one being heard next
  return true;
}

void platformAudioDeviceStart() {
  if (device) SDL_PauseAudioDevice(device, 0);
}

void platformAudioDeviceLock() {
  if (device) SDL_LockAudioDevice(device);
}

void platformAudioDeviceUnlock() {
  if (device) SDL_UnlockAudioDevice(device);
}

void platformAudioDeviceDiscard() {}  // one buffer queued: a seek is heard within 23 ms

void platformAudioDeviceShutdown() {
  if (device) {
    SDL_CloseAudioDevice(device);  // waits for the callback to return; it never runs again
    device = 0;
  }
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
