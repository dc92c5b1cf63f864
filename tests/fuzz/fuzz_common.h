// Shared by the fuzz targets, their seed writer and the regression replay.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A private folder for the files an input is written to (created once per process).
std::string fuzzScratchDir();

// Seed inputs, made with the tests' own fixture writers, in each target's input layout.
std::vector<std::vector<uint8_t>> fuzzJpegSeeds();
std::vector<std::vector<uint8_t>> fuzzAudioSeeds();
