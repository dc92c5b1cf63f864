// Songs for tests, generated in memory with libvorbisenc: a kick drum on every beat.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TestSongDesc {
  double seconds = 3.0;
  int rate = 44100;
  int channels = 2;
  double bpm = 130.0;
};

// An Ogg Vorbis file: a decaying 55 Hz sine swept down from 150 Hz at the start of every beat,
// peaking near -3 dBFS. Deterministic: the same bytes for the same description.
std::vector<unsigned char> vornTestSong(const TestSongDesc& desc = TestSongDesc());

// Writes bytes to a file (created or replaced); returns the path, or an empty string when the
// file could not be written whole. The file appears at once and whole: ctest runs the tests of
// one fixture as processes at the same time, and they write the same fixtures.
std::string vornTestWriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
