// Command-line parsing (CLI11) and the data folder.
#include "shell/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <CLI/CLI.hpp>

#include "platform/platform.h"
#include "shell/errors.h"
#include "shell/shell.h"

VornOptions vornOptions;
static std::string dataDirInUse;

// ---- single values --------------------------------------------------------------------------

// A whole decimal number of 1..32767 (the largest size a window can have), moving *text past it.
static bool parseDimension(const char** text, int* value) {
  const char* p = *text;
  if (*p < '0' || *p > '9') return false;
  long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p - '0');
    if (n > 32767) return false;
    ++p;
  }
  if (n < 1) return false;
  *value = static_cast<int>(n);
  *text = p;
  return true;
}

bool vornParseSize(const char* text, int* width, int* height) {
  if (!text) return false;
  int w, h;
  if (!parseDimension(&text, &w) || (*text != 'x' && *text != 'X')) return false;
  ++text;
  if (!parseDimension(&text, &h) || *text) return false;
  *width = w;
  *height = h;
  return true;
}

bool vornParseAspect(const char* text, float* aspect) {
  if (!text) return false;
  if (std::strcmp(text, "4:3") == 0) *aspect = 4.0f / 3.0f;
  else if (std::strcmp(text, "16:10") == 0) *aspect = 1.6f;
  else if (std::strcmp(text, "16:9") == 0) *aspect = 16.0f / 9.0f;
  else return false;
  return true;
}

bool vornParseSongPosition(const char* text, VornSongPosition* position) {
  if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text, &end);
  if (end == text || errno == ERANGE || !std::isfinite(value) || value < 0.0) return false;
  bool patterns = false;
  if (*end == 'p') {
    patterns = true;
    ++end;
  }
  if (*end) return false;
  position->value = value;
  position->patterns = patterns;
  return true;
}

float vornViewFractionFor(float aspect) {
  return static_cast<float>(static_cast<double>(aspect) / 1.7777777777777777);
}

// ---- the command line -----------------------------------------------------------------------

void vornParseOptions(int argc, const char* const* argv) {
  VornOptions o;
  std::string mode, aspect, start, frame, size;
  CLI::App app{
      "VORN: a self-running real-time audiovisual production.\n"
      "Without --no-dialog the setup dialog asks for the display choices.",
      "vorn"};
  app.set_version_flag("--version", std::string("vorn ") + VORN_VERSION);

  const char* choices = "Display choices (with --no-dialog)";
  app.add_flag("--no-dialog", o.noDialog, "Skip the setup dialog: the choices below apply");
  app.add_flag("--windowed", o.windowed, "A window instead of full screen")->group(choices);
  app.add_option("--mode", mode,
                 "Display mode (default 640x480); full screen: one of the display's modes, "
                 "a window: any size from 320x240")
      ->type_name("WxH")
      ->group(choices);
  app.add_option("--aspect", aspect, "Screen aspect ratio: 4:3 (default), 16:10 or 16:9")
      ->type_name("A")
      ->group(choices);
  app.add_flag("--loop", o.loop, "Loop the music; the program then ends only on request")
      ->group(choices);
  app.add_flag("--no-fsaa", o.noFsaa, "No full-scene antialiasing")->group(choices);

  app.add_option("--data", o.dataDir,
                 "Folder of the data files (default: ./data, else data/ beside the program)")
      ->type_name("DIR");
  app.add_option("--start", start,
                 "Start playing at song position T: seconds (12.5) or patterns (2p)")
      ->type_name("T");

  const char* offline = "Offline rendering (frame-exact, no display needed)";
  app.add_option("--frame", frame, "Render the one frame at song position T to --out")
      ->type_name("T")
      ->group(offline);
  app.add_option("--out", o.out, "PNG file written by --frame")->type_name("F")->group(offline);
  app.add_option("--size", size, "Picture size of offline rendering (default 1280x720)")
      ->type_name("WxH")
      ->group(offline);
  app.add_option("--fps", o.fps, "Frames per second: capture (default 60), timedemo (default 10)")
      ->type_name("N")
      ->group(offline);
  app.add_option("--capture", o.capture,
                 "Render to a video with the song (OUT.mp4/.mkv), or to PNG frames and a WAV "
                 "when OUT ends in '/'")
      ->type_name("OUT")
      ->group(offline);
  app.add_option("--duration", o.duration, "Bound offline rendering to S seconds")
      ->type_name("S")
      ->group(offline);
  app.add_option("--contact-sheet", o.contactSheet,
                 "One picture holding frames across the whole song")
      ->type_name("F")
      ->group(offline);
  app.add_flag("--timedemo", o.timedemo,
               "Play the whole song on a fixed step as fast as possible and print the figures")
      ->group(offline);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    std::exit(0);
  } catch (const CLI::CallForVersion&) {
    std::printf("vorn %s\n", VORN_VERSION);
    std::exit(0);
  } catch (const CLI::ParseError& e) {
    vornUsageError(e.what());
  }

  char text[128];
  if (!mode.empty()) {
    if (!vornParseSize(mode.c_str(), &o.modeWidth, &o.modeHeight)) {
      std::snprintf(text, sizeof text, "--mode: '%s' is not WxH", mode.c_str());
      vornUsageError(text);
    }
    if (o.windowed && (o.modeWidth < 320 || o.modeHeight < 240)) {
      std::snprintf(text, sizeof text, "--mode: a window is at least 320x240, not %dx%d",
                    o.modeWidth, o.modeHeight);
      vornUsageError(text);
    }
  }
  if (!aspect.empty()) {
    if (!vornParseAspect(aspect.c_str(), &o.aspect)) {
      std::snprintf(text, sizeof text, "--aspect: '%s' is none of 4:3, 16:10, 16:9",
                    aspect.c_str());
      vornUsageError(text);
    }
    o.aspectGiven = true;
  }
  if (app.count("--start")) {
    if (!vornParseSongPosition(start.c_str(), &o.start)) {
      std::snprintf(text, sizeof text, "--start: '%s' is no song position (12.5 or 2p)",
                    start.c_str());
      vornUsageError(text);
    }
    o.startGiven = true;
  }
  if (app.count("--frame")) {
    if (!vornParseSongPosition(frame.c_str(), &o.frame)) {
      std::snprintf(text, sizeof text, "--frame: '%s' is no song position (12.5 or 2p)",
                    frame.c_str());
      vornUsageError(text);
    }
    o.frameGiven = true;
  }
  if (app.count("--size")) {
    if (!vornParseSize(size.c_str(), &o.sizeWidth, &o.sizeHeight)) {
      std::snprintf(text, sizeof text, "--size: '%s' is not WxH", size.c_str());
      vornUsageError(text);
    }
    o.sizeGiven = true;
  }
  if (app.count("--fps") && o.fps < 1) vornUsageError("--fps: the rate must be at least 1");
  if (app.count("--duration")) {
    if (!std::isfinite(o.duration) || o.duration <= 0.0)
      vornUsageError("--duration: the length must be a positive number of seconds");
    o.durationGiven = true;
  }
  if (app.count("--data") && o.dataDir.empty()) vornUsageError("--data: the folder name is empty");
  vornOptions = o;
  dataDirInUse.clear();  // resolved again from the new options on first use
}

// ---- the dialog's choices from the command line ---------------------------------------------

// The modes the setup dialog lists: at least 640 wide, at most 768 high, 32 bits per pixel.
static bool modeListed(const PlatformMode& mode) {
  return mode.width >= 640 && mode.bitsPerPixel >= 32 && mode.height <= 768;
}

void vornApplyCommandLineChoices() {
  const VornOptions& o = vornOptions;
  fullscreen = o.windowed ? 0 : 1;
  loopMusic = o.loop ? 1 : 0;
  fsaaEnabled = o.noFsaa ? 0 : 1;
  displayAspect = o.aspect;
  viewFraction = vornViewFractionFor(o.aspect);
  if (!fullscreen) {
    // Any size: the display takes it from windowWidth x windowHeight.
    displayMode = -1;
    windowWidth = o.modeWidth;
    windowHeight = o.modeHeight;
    return;
  }
  // Without video the display cannot open either; its fatal error says so.
  if (!platformVideoInit()) return;
  int count = platformModeCount(), chosen = -1, listed = 0;
  std::string names;
  for (int n = 0; n < count; ++n) {
    PlatformMode mode;
    if (!platformGetMode(n, &mode)) break;
    if (!modeListed(mode)) continue;
    ++listed;
    char name[96];
    std::snprintf(name, sizeof name, "%s%dx%d (%d bpp, %d Hz)", names.empty() ? "" : ", ",
                  mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate);
    names += name;
    // As in the dialog, the last matching mode in enumeration order is the one chosen.
    if (mode.width == o.modeWidth && mode.height == o.modeHeight) chosen = n;
  }
  if (listed == 0) vornFatalf("Could not find any suitable display modes");
  if (chosen < 0) {
    std::string text = "full screen has no " + std::to_string(o.modeWidth) + "x" +
                       std::to_string(o.modeHeight) + " mode; the display's modes are: " + names +
                       " (or use --windowed)";
    vornUsageError(text.c_str());
  }
  displayMode = chosen;
}

// ---- the data folder ------------------------------------------------------------------------

const char* vornDataDir() {
  if (dataDirInUse.empty()) {
    if (!vornOptions.dataDir.empty()) {
      dataDirInUse = vornOptions.dataDir;
    } else if (platformIsFolder("data")) {
      dataDirInUse = "data";
    } else {
      // data/ beside the program; if that is missing too, "data" keeps the error texts plain.
      dataDirInUse = "data";
      const char* programDir = platformProgramDir();
      if (*programDir) {
        std::string beside = std::string(programDir) + "/data";
        if (platformIsFolder(beside.c_str())) dataDirInUse = beside;
      }
    }
    while (dataDirInUse.size() > 1 && dataDirInUse.back() == '/') dataDirInUse.pop_back();
  }
  return dataDirInUse.c_str();
}

const char* vornDataPath(const char* relative) {
  static char paths[8][PATH_MAX + 64];
  static int next = 0;
  if (std::strncmp(relative, "data/", 5) != 0) return relative;
  char* path = paths[next];
  next = (next + 1) % 8;
  std::snprintf(path, sizeof paths[0], "%s/%s", vornDataDir(), relative + 5);
  return path;
}
