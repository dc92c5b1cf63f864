// The song clock: the music's position in patterns of 16 beats, seeking, pause, spectrum.
#pragma once

typedef float SongTime;

extern float songTempo;     // beats per minute
extern float pauseTime;     // 0: running; otherwise the frozen SongTime
extern const float* spectrum;  // 512 values of the current output, replaced every update

void vornMusicStart(const char* path, float tempo, int loop);
void vornMusicStop();
SongTime vornSongTime();
void vornSongSeek(SongTime time);
void vornSpectrumUpdate();
signed char vornStreamCallback(void* stream, void* buffer, int length, void* userData);
const char* vornFmodErrorText(unsigned code);
