// SDL2 audio output (to be extended with the song player).
#include <SDL.h>

#include "platform/platform.h"

void platformAudioHalt() {
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_CloseAudio();
}
