// The song "lumbrix": 130 BPM, 4/4, 34 patterns of 16 beats, written as patterns and order lists
// per track and played by our own synthesizer (synth.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int songSampleRate = 44100;
constexpr double songBpm = 130.0;
constexpr int songPatterns = 34;               // one pattern = 16 beats = 4 bars
constexpr int songBars = songPatterns * 4;
constexpr const char* songFileName = "lumbrix.ogg";
constexpr uint32_t songOggSerial = 0x564F524Eu;  // fixed, so the file's bytes never change

// Frames (per channel) of the whole song: 34 patterns at 130 BPM, rounded.
int64_t songFrames();
// Samples per sixteenth note (a step of a track pattern), exactly.
double songSamplesPerStep();

// The form of the song in patterns, as the timeline expects it.
struct SongSection {
  const char* name;
  double from, to;  // patterns, half-open
  bool kick;        // a kick on every beat
};
extern const SongSection songSections[];
extern const int songSectionCount;

// Sample positions of every kick-drum hit (the intro's soft pulse included), in time order.
std::vector<int64_t> songKickStarts();

// Renders the whole song: interleaved stereo floats (L, R), songFrames() frames, mixed,
// loudness-normalised and limited. Pure: the same samples on every call.
std::vector<float> renderSong();

// Ogg Vorbis (libvorbisenc, VBR) of interleaved stereo floats, with the fixed stream serial.
std::vector<uint8_t> encodeSongOgg(const std::vector<float>& interleaved, int rate);
