// The song clock: the music's position in patterns of 16 beats, seeking, pause, spectrum.
#pragma once
#include <cstdint>

typedef float SongTime;

extern float songTempo;     // beats per minute
extern float pauseTime;     // 0: running; otherwise the frozen SongTime
extern const float* spectrum;  // 512 values of the current output, replaced every update

// Reads and decodes the song now (the start-up does it within its pause, so that the music then
// starts at once); the vornMusicStart of the same path that follows takes it.
void vornMusicPrepare(const char* path);
void vornMusicStart(const char* path, float tempo, int loop);
void vornMusicStop();
SongTime vornSongTime();
void vornSongSeek(SongTime time);
void vornSpectrumUpdate();
signed char vornStreamCallback(void* stream, void* buffer, int length, void* userData);
const char* vornFmodErrorText(unsigned code);

// ---- arithmetic of the clock and the pause mode (pure) -----------------------------------
// SongTime of a stream position: ms / 60000 x tempo x 0.0625 in long double, rounded to float.
SongTime vornSongTimeOfMs(int32_t ms, float tempo);
// Stream position of a seek: trunc(time x 16 / tempo x 60000) in long double (negative: before 0).
int32_t vornSeekMsOfSongTime(SongTime time, float tempo);
// The pause mode's sleep per clock read, 1..201 ms: trunc(sin(c x 3.141582653589793) x 100 + 101)
// with c the process clock in ms. The constant is not pi on purpose: the sleep wanders.
uint32_t vornPauseSleepMs(uint32_t clockMs);

// ---- start position (--start) and the offline clock ---------------------------------------
// Where vornMusicStart starts the song: `value` seconds, or patterns when `patterns` is nonzero.
void vornSetStartPosition(double value, int patterns);
// Positions are rounded to the nearest sample (44100 per second).
int64_t vornFrameOfSeconds(double seconds);
int64_t vornFrameOfPatterns(double patterns, float tempo);
int64_t vornStartFrame();  // the --start position in samples (needs songTempo: after start)

// Offline rendering: call vornMusicSetOffline(1) before vornMusicStart; no output device is
// opened and the position stays where vornSongSetFrame puts it (with looping, past the end
// wraps). vornSongTime, vornSongSeek and vornSpectrumUpdate then work on that position exactly
// as they do live.
void vornMusicSetOffline(int offline);
// Without sound: call vornMusicSetSilent(1) before vornMusicStart; the song then plays on the
// system clock, unheard, and everything above (clock, seeks, pause, end, loop, spectrum) is as
// with a sound device.
void vornMusicSetSilent(int silent);
// The line that follows "Error initializing output device." when there is no sound device.
extern const char* const vornNoSoundHint;
void vornSongSetFrame(int64_t frame);
int64_t vornSongFrame();                 // audible frame within the song
int64_t vornSongFrameCount();            // song length in samples (frames)
const int16_t* vornSongPcm();            // decoded song: interleaved stereo 16-bit, 44100 Hz
// Frames [first, first + count) of the decoded song (within it; else null).
const int16_t* vornSongPcmFrames(int64_t first, int64_t count);
// Offline: the next vornMusicStart (without looping) need only decode the song's frames
// [first, end); any other frame asked for later is still exact (the rest is decoded then).
// first < 0: the whole song.
void vornMusicDecodePart(int64_t first, int64_t end);
