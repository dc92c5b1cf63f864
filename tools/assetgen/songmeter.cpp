// songmeter: how bright the picture breathes with the song.
//
// Decodes an Ogg Vorbis file, computes at 60 frames per second the spectrum the program sees
// (vornComputeSpectrum) and the timeline's bass level (bassLevel), and prints for each section
// of the song's form the 10th, 50th and 90th percentiles.
//
// Usage: songmeter FILE.ogg [--check]
// With --check it exits with status 1 unless: in the sections with a kick the 90th percentile
// lies in [0.9, 1.6] and the 10th in [0.2, 0.7] (the layers breathe with the beat and never go
// black between kicks), and in the breakdown and the outro the median stays below 0.5.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/spectrum.h"
#include "production/scalars.h"
#include "song.h"

namespace {
float percentile(std::vector<float> v, double p) {
  if (v.empty()) return 0.0f;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * (v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: songmeter FILE.ogg [--check]\n");
    return 2;
  }
  bool check = false;
  double traceFrom = -1.0, traceTo = -1.0;  // --trace FROM TO (patterns): every frame's figures
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) check = true;
    else if (std::strcmp(argv[i], "--trace") == 0 && i + 2 < argc) {
      traceFrom = std::atof(argv[i + 1]);
      traceTo = std::atof(argv[i + 2]);
      i += 2;
    }
  }
  OggVorbis_File vf;
  if (ov_fopen(argv[1], &vf) != 0) {
    std::fprintf(stderr, "songmeter: cannot open %s as Ogg Vorbis\n", argv[1]);
    return 1;
  }
  vorbis_info* vi = ov_info(&vf, -1);
  const int rate = static_cast<int>(vi->rate), channels = vi->channels;
  std::vector<int16_t> pcm;
  char buf[65536];
  int section = 0;
  for (;;) {
    long got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
    if (got <= 0) break;
    size_t old = pcm.size();
    pcm.resize(old + got / 2);
    std::memcpy(&pcm[old], buf, got);
  }
  ov_clear(&vf);
  const int64_t frames = static_cast<int64_t>(pcm.size()) / std::max(1, channels);
  const double patternsPerSecond = songBpm / 60.0 / 16.0;
  std::printf("%s: %d Hz, %d channels, %lld frames, %.3f s, %.3f patterns\n", argv[1], rate, channels,
              static_cast<long long>(frames), frames / static_cast<double>(rate),
              frames / static_cast<double>(rate) * patternsPerSecond);
  if (channels != 2 || rate != songSampleRate) {
    std::fprintf(stderr, "songmeter: expected 44100 Hz stereo\n");
    return 1;
  }

  std::vector<std::vector<float>> levels(songSectionCount);
  float spectrum[spectrumSize];
  for (int64_t k = 0;; ++k) {
    int64_t end = k * rate / 60;  // frame k of a 60 fps run shows the song at this sample
    if (end > frames) break;
    double t = end / static_cast<double>(rate) * patternsPerSecond;
    vornComputeSpectrum(pcm.data(), frames, end, spectrum);
    float level = bassLevel(spectrum);
    if (t >= traceFrom && t < traceTo)
      std::printf("t %.4f beat %.3f level %.3f bins %.5f %.5f %.5f %.5f\n", t, t * 16.0, level, spectrum[0],
                  spectrum[1], spectrum[2], spectrum[3]);
    for (int s = 0; s < songSectionCount; ++s)
      if (t >= songSections[s].from && t < songSections[s].to) levels[s].push_back(level);
  }

  bool ok = true;
  std::printf("%-10s %7s %7s %6s %6s %6s  %s\n", "section", "from", "to", "p10", "p50", "p90", "");
  for (int s = 0; s < songSectionCount; ++s) {
    const SongSection& sec = songSections[s];
    float p10 = percentile(levels[s], 0.1), p50 = percentile(levels[s], 0.5), p90 = percentile(levels[s], 0.9);
    std::string verdict;
    if (sec.kick) {
      bool good = p90 >= 0.9f && p90 <= 1.6f && p10 >= 0.2f && p10 <= 0.7f;
      verdict = good ? "ok (kick: p90 in [0.9, 1.6], p10 in [0.2, 0.7])" : "OUT OF BOUNDS (kick: p90 in [0.9, 1.6], p10 in [0.2, 0.7])";
      ok = ok && good;
    } else if (std::strcmp(sec.name, "breakdown") == 0 || std::strcmp(sec.name, "outro") == 0) {
      bool good = p50 < 0.5f;
      verdict = good ? "ok (median < 0.5)" : "OUT OF BOUNDS (median < 0.5)";
      ok = ok && good;
    }
    std::printf("%-10s %7.2f %7.2f %6.3f %6.3f %6.3f  %s\n", sec.name, sec.from, sec.to, p10, p50, p90, verdict.c_str());
  }
  if (check && !ok) return 1;
  return 0;
}
