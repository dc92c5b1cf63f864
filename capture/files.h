// The files of offline rendering: PNG images (through libpng, or stb_image_write where there is
// no libpng), the song as a WAV, and the folders they go into. Every failure is fatal with the
// path and its cause; a file is only complete once it is closed without error.
#pragma once
#include <cstdint>
#include <string>

// RGB rows, top row first, as an 8-bit RGB PNG at path.
void offlineWritePng(const std::string& path, const uint8_t* rgb, int width, int height);
// The song's samples [first, first + count) as a 16-bit stereo WAV at 44100 Hz; positions past
// the end wrap (only a looping capture reaches them).
void offlineWriteWav(const std::string& path, int64_t first, int64_t count);
// The folder at path and every folder above it that is missing.
void offlineMakeDirectories(const std::string& path);
