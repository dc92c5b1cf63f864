// What a frame costs in pixels: the driver's own count of fragment shader invocations
// (ARB_pipeline_statistics_query, GL_FRAGMENT_SHADER_INVOCATIONS_ARB), read through a query
// around every part of every frame, for the whole song at a fixed step. Figures are in
// full-screen equivalents: invocations divided by the window's pixels. Mesa counts what its
// rasteriser shades, 4 x 4 pixels per triangle and block touched, copies between the frame and
// a texture included (they are drawn as quads); clears are free. The same build gives the
// same figures: nothing here depends on time.
//
//   bench_fill [--size WxH (640x360)] [--aspect 4:3|16:10|16:9] [--fps N (4)] [--data DIR]
//
// Prints one line per frame, then the median, 90th percentile and worst of the whole frame and
// of each part (scene, layers, glow, title and grain; the scene also by its own parts), then
// per section of the song and per pattern. The aspect defaults to the setup dialog's 4:3, as a
// viewer first plays it: at 640x360 the picture is then 640x270 between black bars, which cost
// nothing; --aspect 16:9 fills the window with the picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/offline.h"
#include "music/songclock.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "production/production.h"
#include "production/scalars.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "song.h"

namespace {

constexpr GLenum fragmentShaderInvocations = 0x82F4;  // GL_FRAGMENT_SHADER_INVOCATIONS_ARB
constexpr GLenum queryResult = 0x8866;                // GL_QUERY_RESULT

typedef void (APIENTRY* GenQueriesProc)(GLsizei, GLuint*);
typedef void (APIENTRY* BeginQueryProc)(GLenum, GLuint);
typedef void (APIENTRY* EndQueryProc)(GLenum);
typedef void (APIENTRY* GetQueryObjectui64vProc)(GLuint, GLenum, uint64_t*);
GenQueriesProc genQueries;
BeginQueryProc beginQuery;
EndQueryProc endQuery;
GetQueryObjectui64vProc getQueryObject;
GLuint query;

// The invocations of each part of the frame being drawn.
uint64_t partCounts[partCount];
int openPart = -1;

void countMark(ProductionPart part) {
  if (openPart >= 0) {
    endQuery(fragmentShaderInvocations);
    uint64_t value = 0;
    getQueryObject(query, queryResult, &value);
    partCounts[openPart] += value;
    openPart = -1;
  }
  if (part == partCount) return;
  beginQuery(fragmentShaderInvocations, query);
  openPart = part;
}

// The parts the figures are split into: the scene (and its own parts), the layers, the glow,
// the title and grain.
struct Column {
  const char* name;
  int first, last;  // ProductionPart range, inclusive
};
const Column columns[] = {
    {"total", partShell, partOverlays},   {"scene", partShell, partSceneCopy},
    {"layers", partLayers, partLayers},   {"glow", partGlow, partGlow},
    {"title+grain", partOverlays, partOverlays},
    {"  shell", partShell, partShell},    {"  tubes", partTubes, partTubes},
    {"  arms", partArms, partArms},       {"  particles", partParticles, partParticles},
    {"  scene copy", partSceneCopy, partSceneCopy},
};
constexpr int columnCount = sizeof(columns) / sizeof(columns[0]);
constexpr int mainColumns = 5;  // total, scene, layers, glow, title+grain

struct Frame {
  int64_t k;
  double patterns;
  double value[columnCount];
};

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least q of the values at or below it.
  size_t rank = static_cast<size_t>(std::ceil(q * values.size()));
  return values[rank ? rank - 1 : 0];
}

struct Summary {
  double median, p90, worst;
};
Summary summarise(const std::vector<const Frame*>& frames, int column) {
  std::vector<double> values;
  for (const Frame* f : frames) values.push_back(f->value[column]);
  return {quantile(values, 0.5), quantile(values, 0.9), quantile(values, 1.0)};
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "bench_fill: %s\nusage: bench_fill [--size WxH] [--aspect A] [--fps N] [--data DIR]\n",
               why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int width = 640, height = 360, fps = 4;
  float aspect = 4.0f / 3.0f;  // the setup dialog's default, as a viewer first plays it
  const char* data = std::getenv("VORN_DATA_DIR");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--aspect" && i + 1 < argc) {
      const std::string a = argv[++i];
      aspect = a == "4:3" ? 4.0f / 3.0f : a == "16:10" ? 1.6f : a == "16:9" ? 16.0f / 9.0f : -1.0f;
      if (aspect < 0) usage("--aspect takes 4:3, 16:10 or 16:9");
    } else if (arg == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16)
        usage("--size takes WxH");
    } else if (arg == "--fps" && i + 1 < argc) {
      fps = std::atoi(argv[++i]);
      if (fps < 1 || fps > 60) usage("--fps takes 1 to 60");
    } else if (arg == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else {
      usage(("unknown argument " + arg).c_str());
    }
  }
  vornOptions.dataDir = data ? data : VORN_TEST_SOURCE_DIR "/../data";
  offlineSessionOpen(width, height, aspect);

  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!extensions || !std::strstr(extensions, "GL_ARB_pipeline_statistics_query")) {
    std::fprintf(stderr, "bench_fill: this GL (%s) has no GL_ARB_pipeline_statistics_query: "
                 "nothing to count with\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return 1;
  }
  genQueries = reinterpret_cast<GenQueriesProc>(platformGetProc("glGenQueries"));
  beginQuery = reinterpret_cast<BeginQueryProc>(platformGetProc("glBeginQuery"));
  endQuery = reinterpret_cast<EndQueryProc>(platformGetProc("glEndQuery"));
  getQueryObject = reinterpret_cast<GetQueryObjectui64vProc>(platformGetProc("glGetQueryObjectui64v"));
  if (!genQueries || !beginQuery || !endQuery || !getQueryObject) {
    std::fprintf(stderr, "bench_fill: the query entry points are missing\n");
    return 1;
  }
  genQueries(1, &query);

  const double screen = static_cast<double>(width) * height;
  const double samplesPerPattern = 16.0 * 60.0 / 130.0 * offlineSampleRate;
  const int64_t songSamples = vornSongFrameCount();
  std::printf("fill: fragment shader invocations (GL_ARB_pipeline_statistics_query, %s) per part,\n"
              "      in full-screen equivalents of %dx%d (%.0f), picture %dx%d; a frame every 1/%d s\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), width, height, screen,
              vornPicture().width, vornPicture().height, fps);
  std::vector<Frame> frames;
  std::vector<uint8_t> rgb;
  productionPartMark = countMark;
  {
    std::printf("%6s %8s", "frame", "pattern");
    for (int c = 0; c < columnCount; ++c) std::printf(" %s", columns[c].name[0] == ' ' ? columns[c].name + 2 : columns[c].name);
    std::printf("\n");
  }
  for (int64_t k = 0; offlineFrameSample(k, fps) < songSamples; ++k) {
    std::fill(std::begin(partCounts), std::end(partCounts), 0);
    offlineRenderFrame(k, fps, &rgb);
    Frame f{};
    f.k = k;
    f.patterns = offlineFrameSample(k, fps) / samplesPerPattern;
    for (int c = 0; c < columnCount; ++c) {
      uint64_t sum = 0;
      for (int p = columns[c].first; p <= columns[c].last; ++p) sum += partCounts[p];
      f.value[c] = sum / screen;
    }
    frames.push_back(f);
    {
      std::printf("%6lld %8.3f", static_cast<long long>(k), f.patterns);
      for (int c = 0; c < columnCount; ++c) std::printf(" %.2f", f.value[c]);
      std::printf("\n");
    }
  }
  productionPartMark = nullptr;

  std::vector<const Frame*> all;
  for (const Frame& f : frames) all.push_back(&f);
  std::printf("\nwhole song, %zu frames:   median    p90  worst\n", frames.size());
  for (int c = 0; c < columnCount; ++c) {
    Summary s = summarise(all, c);
    std::printf("  %-20s %8.2f %6.2f %6.2f\n", columns[c].name, s.median, s.p90, s.worst);
  }

  auto section = [&](const char* name, double from, double to) {
    std::vector<const Frame*> in;
    for (const Frame& f : frames)
      if (f.patterns >= from && f.patterns < to) in.push_back(&f);
    if (in.empty()) return;
    std::printf("  %-10s %5.2f-%5.2f %4zu", name, from, to, in.size());
    for (int c = 0; c < mainColumns; ++c) {
      Summary s = summarise(in, c);
      std::printf("  %5.2f %5.2f", s.median, s.worst);
    }
    std::printf("\n");
  };
  std::printf("\nper section (median and worst):   total        scene        layers       glow         title+grain\n");
  for (int i = 0; i < songSectionCount; ++i)
    section(songSections[i].name, songSections[i].from, songSections[i].to);
  std::printf("\nper pattern (median and worst):   total        scene        layers       glow         title+grain\n");
  for (int p = 0; p < songPatterns; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "pattern %d", p);
    section(name, p, p + 1);
  }
  return 0;
}
