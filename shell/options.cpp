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
#include "shell/modes.h"
#include "shell/shell.h"

// Turns the command line into one options record and then acts on it. Parsing fills a local record
// through CLI11, checks each text value and each combination, and publishes the record with the
// fewer-flashes setting once everything has passed. A second step reads that record and sets the
// shell's display globals, asking the platform for its modes when full screen is wanted. The data
// folder is looked up on first use and cached, and data paths are built from it. Parsing therefore
// has to come first: both later parts read its result, and parsing again empties the cached
// folder.
VornOptions vornOptions;

const char* const vornLicenceNotice =
    "Copyright (c) 2026 The VORN developers.\n"
    "MIT licence: the program and everything it generates (the pictures, the song, the icon)\n"
    "may be used, copied, changed, published and sold freely, provided the copyright notice\n"
    "and the licence's text (the LICENSE file) go with every copy.\n";
// The resolved data folder; empty means not resolved yet. vornDataDir fills it and
// vornParseOptions empties it.
static std::string dataDirInUse;

// ---- single values --------------------------------------------------------------------------

// A whole decimal number of 1..32767 (the largest size a window can have), moving *text past it.
static bool parseDimension(const char** text, int* value) {
  // Works on a copy of the pointer, so a rejected number leaves the caller's *text and *value
  // untouched.
  const char* p = *text;
  if (*p < '0' || *p > '9') return false;
  // The limit is tested after every digit, so n never exceeds 327679 (32767 * 10 + 9) and a long
  // row of digits cannot overflow it. Leading zeros are accepted: "0640" gives 640.
  long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p - '0');
    if (n > 32767) return false;
    ++p;
  }
  // Reached by "0" or "000", which have digits but no usable size.
  if (n < 1) return false;
  *value = static_cast<int>(n);
  *text = p;
  return true;
}

// Reads "640x480" in one pass: the first parseDimension stops at the 'x', the second has to end at
// the terminator, so "640x480 " and "640x480x32" are refused. Both numbers go into locals first,
// so a failure leaves *width and *height as they were.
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

// The text must match exactly; "4/3" or "1.6" is refused and *aspect keeps its value.
bool vornParseAspect(const char* text, float* aspect) {
  if (!text) return false;
  if (std::strcmp(text, "4:3") == 0) *aspect = 4.0f / 3.0f;
  else if (std::strcmp(text, "16:10") == 0) *aspect = 1.6f;
  else if (std::strcmp(text, "16:9") == 0) *aspect = 16.0f / 9.0f;
  else return false;
  return true;
}

// strtod does the number and tells where it stopped; what follows may be a single 'p' or nothing.
// "12.5" gives 12.5 seconds, "2p" gives 2 patterns, and "2px" or "2 p" fails. *position is written
// at the very end, so it survives a failure unchanged.
bool vornParseSongPosition(const char* text, VornSongPosition* position) {
  // strtod would skip leading white space by itself, so that is ruled out here. The cast keeps
  // characters above 127 from reaching isspace as negative values.
  if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  double value = std::strtod(text, &end);
  // end == text means no number was found. strtod also understands "inf" and "nan", which isfinite
  // turns away.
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

// Relates a shape to 16:9: 4:3 gives 0.75 and 16:9 gives 1. vornPictureRect letterboxes up to 1
// and puts bars at the sides above it, as for a 2560x1080 window at about 1.333.
float vornViewFractionFor(float aspect) {
  return static_cast<float>(static_cast<double>(aspect) / 1.7777777777777777);
}

// ---- the command line -----------------------------------------------------------------------

void vornParseOptions(int argc, const char* const* argv) {
  // Everything is collected in a fresh record with the defaults, so a second call inherits nothing
  // from the first.
  VornOptions o;
  // These options arrive as plain text because CLI11 does not know their formats; they are
  // converted after the parse, with error texts that quote what was typed.
  std::string mode, aspect, start, frame, size, shard;
  CLI::App app{
      "VORN: a self-running real-time audiovisual production.\n"
      "Without --no-dialog the setup dialog asks for the display choices.\n"
      "Warning: VORN contains flashing lights that may affect people with photosensitive\n"
      "epilepsy. --gentle plays a version with fewer flashes.",
      "vorn"};
  app.set_version_flag("--version", std::string("vorn ") + VORN_VERSION);

  const char* choices = "Display choices (with --no-dialog)";
  app.add_flag("--no-dialog", o.noDialog, "Skip the setup dialog: the choices below apply");
  app.add_flag("--windowed", o.windowed, "A window instead of full screen")->group(choices);
  app.add_option("--mode", mode,
                 "Display mode; full screen: one of the display's modes (default 640x480 "
                 "where the display has it, else the desktop's mode), a window: any size "
                 "from 320x240 (default 640x480)")
      ->type_name("WxH")
      ->group(choices);
  app.add_option("--aspect", aspect,
                 "The shape the screen shows a full-screen mode of another shape than the "
                 "desktop's at: 4:3 (default), 16:10 or 16:9; a window and the desktop's own "
                 "mode keep their own shape. Offline: the shape a screen shows the image at "
                 "(default: the image's own, square pixels)")
      ->type_name("A")
      ->group(choices);
  app.add_flag("--loop", o.loop, "Loop the music; the program then ends only on request")
      ->group(choices);
  app.add_flag("--no-fsaa", o.noFsaa, "No full-scene antialiasing")->group(choices);
  app.add_flag("--fsaa", o.fsaa,
               "Full-scene antialiasing even where the display seems to lack it (fatal when it "
               "does); by default it is on only where the display offers it")
      ->group(choices);
  // Not a dialog choice: it applies with the dialog too, so it stays out of that group.
  app.add_flag("--no-vsync", o.noVsync,
               "Live play does not wait for the display's refresh (by default it does, "
               "adaptively where the driver can; offline rendering never waits)");

  // Not a dialog choice either: the dialog's "Fewer flashes" starts ticked with it.
  app.add_flag("--gentle", o.gentle,
               "Fewer flashes: the same piece within the broadcast flash limits (at most three "
               "flashes a second), for viewers who must avoid flashing lights; also offline");

  app.add_flag("--no-sound", o.noSound,
               "Play without a sound device: the song runs on the system clock, silent, with "
               "pause, seeks, the end and --loop as with sound");

  app.add_option("--data", o.dataDir,
                 "Folder of the data files (default: $VORN_DATA, else ./data, else data/ "
                 "beside the program, else ../share/vorn from the program's folder)")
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
  const char* shards = "Captures split across processes and machines";
  app.add_option("--shard", shard,
                 "With --capture SEGMENT: render only shard I (from 0) of N, one frame in N "
                 "from the I-th, losslessly and without sound, with a manifest, for --join")
      ->type_name("I/N")
      ->group(shards);
  // The option takes a list of any length from one up. The first entry is OUT and the rest are
  // segments; that there are at least two is checked after the parse.
  app.add_option("--join", o.join,
                 "Check the segments of all N shards (every shard once, the same options and "
                 "data) and encode them once with the song into OUT, as --capture does")
      ->type_name("OUT SEGMENT")
      ->expected(1, -1)
      ->group(shards);
  app.add_option("--jobs", o.jobs,
                 "With --capture OUT: N worker processes render it (the rasterizer threads "
                 "split between them), the frames going straight to the encoder, no segments")
      ->type_name("N")
      ->group(shards);
  app.add_flag("--timedemo", o.timedemo,
               "Play the whole song on a fixed step as fast as possible and print the figures")
      ->group(offline);

  // CLI11 reports help and version requests as exceptions too, and both derive from ParseError.
  // Their handlers must stand before the general one, or --help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    std::exit(0);
  } catch (const CLI::CallForVersion&) {
    std::printf("vorn %s\n%s", VORN_VERSION, vornLicenceNotice);
    std::exit(0);
  } catch (const CLI::ParseError& e) {
    vornUsageError(e.what());
  }

  // Room for one error message; snprintf cuts a very long argument to fit. The checks below count
  // on vornUsageError ending the program, since none of them returns after it.
  char text[128];
  if (!mode.empty()) {
    // Makes vornApplyCommandLineChoices look for exactly this size in full screen instead of
    // picking a starting mode.
    o.modeGiven = true;
    if (!vornParseSize(mode.c_str(), &o.modeWidth, &o.modeHeight)) {
      std::snprintf(text, sizeof text, "--mode: '%s' is not WxH", mode.c_str());
      vornUsageError(text);
    }
    // The minimum concerns windows alone; a full-screen size is compared with the display's modes
    // later, when those are known.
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
  // Asks whether the option was present rather than whether its text is empty, so that an empty
  // value is reported instead of ignored.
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
  // A default of 0 stands for the mode's own rate, so the value is tested only when the option was
  // given: an explicit --fps 0 is an error, a missing one is not.
  if (app.count("--fps") && o.fps < 1) vornUsageError("--fps: the rate must be at least 1");
  if (app.count("--duration")) {
    if (!std::isfinite(o.duration) || o.duration <= 0.0)
      vornUsageError("--duration: the length must be a positive number of seconds");
    o.durationGiven = true;
  }
  if (app.count("--shard")) {
    int index = -1, count = 0;
    char end = 0;
    // The extra %c catches trailing text: "1/4" converts two items, "1/4x" three. The test for '-'
    // refuses "-0/4", which would otherwise read as shard 0. With N = 4 the valid indexes are 0 to
    // 3.
    if (std::sscanf(shard.c_str(), "%d/%d%c", &index, &count, &end) != 2 || shard[0] == '-' ||
        count < 1 || count > 100000 || index < 0 || index >= count) {
      std::snprintf(text, sizeof text, "--shard: '%s' is not I/N with 0 <= I < N", shard.c_str());
      vornUsageError(text);
    }
    if (o.capture.empty()) vornUsageError("--shard goes with --capture SEGMENT");
    o.shardIndex = index;
    o.shardCount = count;
  }
  if (app.count("--jobs")) {
    if (o.jobs < 1 || o.jobs > 256) vornUsageError("--jobs: expected 1 to 256 processes");
    if (o.capture.empty()) vornUsageError("--jobs goes with --capture OUT");
    // Relies on the --shard block above having set shardCount, which stays 0 without that option.
    if (o.shardCount > 0) vornUsageError("--jobs and --shard exclude each other");
  }
  if (app.count("--join")) {
    // Must precede the look at join[0], which needs a non-empty list.
    if (o.join.size() < 2) vornUsageError("--join needs OUT and at least one SEGMENT");
    if (o.join[0].empty()) vornUsageError("--join: OUT is empty");
    // The segments' manifests say how they were made; options that would say it again could
    // only disagree.
    for (const char* name :
         {"--size", "--aspect", "--fps", "--start", "--duration", "--loop", "--gentle"})
      if (app.count(name)) {
        std::snprintf(text, sizeof text,
                      "--join takes %s from the segments' manifests: leave it out", name);
        vornUsageError(text);
      }
  }
  if (o.fsaa && o.noFsaa) vornUsageError("--fsaa and --no-fsaa exclude each other");
  if (app.count("--data") && o.dataDir.empty()) vornUsageError("--data: the folder name is empty");
  // Published after the last check, so the rest of the program sees a complete set of options or
  // none of them.
  vornOptions = o;
  fewerFlashes = o.gentle ? 1 : 0;
  dataDirInUse.clear();  // resolved again from the new options on first use
}

// ---- the dialog's choices from the command line ---------------------------------------------

void vornApplyCommandLineChoices() {
  const VornOptions& o = vornOptions;
  fullscreen = o.windowed ? 0 : 1;
  loopMusic = o.loop ? 1 : 0;
  fsaaEnabled = o.noFsaa ? 0 : 1;
  // By default a display without the 4-sample format plays without it; without video the
  // display cannot open either, and its fatal error says so.
  if (!o.noFsaa && !o.fsaa && platformVideoInit() && !platformMultisampleAvailable()) {
    fsaaEnabled = 0;
    std::fprintf(stderr, "%s\n", vornNoMultisampleLine);
  }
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
  // Positions in this list and the platform's mode numbers are kept apart: vornStartingMode
  // returns a position, while displayMode receives the mode's own index field.
  std::vector<PlatformMode> modes;
  for (int n = 0, count = platformModeCount(); n < count; ++n) {
    PlatformMode mode;
    // A mode that cannot be read ends the list; those gathered before it are still used.
    if (!platformGetMode(n, &mode)) break;
    modes.push_back(mode);
  }
  PlatformMode desktop;
  const bool desktopKnown = platformDesktopMode(&desktop);
  const int count = static_cast<int>(modes.size());
  const int starting = vornStartingMode(modes.data(), count, desktopKnown ? &desktop : nullptr);
  // No listed mode at all is fatal even with --mode given, and leaving here keeps the negative
  // position from being used on modes below.
  if (starting < 0) vornFatalf("Could not find any suitable display modes");
  if (!o.modeGiven) {
    const PlatformMode& m = modes[starting];
    if (m.width == 640 && m.height == 480)
      std::fprintf(stderr, "vorn: full screen at 640x480\n");
    else
      std::fprintf(stderr, "vorn: full screen at %dx%d, the desktop's mode (the display has no "
                   "640x480 mode)\n", m.width, m.height);
    displayMode = m.index;
    return;
  }
  // One pass both finds the requested size and collects the names for the error text. Of two
  // 1920x1080 entries at 60 and 75 Hz, the later one overwrites the earlier.
  int chosen = -1;
  std::string names;
  for (const PlatformMode& mode : modes) {
    if (!vornModeListed(mode)) continue;
    char name[96];
    std::snprintf(name, sizeof name, "%s%dx%d (%d bpp, %d Hz)", names.empty() ? "" : ", ",
                  mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate);
    names += name;
    // As in the dialog, the last matching mode in enumeration order is the one chosen.
    if (mode.width == o.modeWidth && mode.height == o.modeHeight) chosen = mode.index;
  }
  if (chosen < 0) {
    std::string text = "full screen has no " + std::to_string(o.modeWidth) + "x" +
                       std::to_string(o.modeHeight) + " mode; the display's modes are: " + names +
                       " (or use --windowed)";
    vornUsageError(text.c_str());
  }
  displayMode = chosen;
}

// ---- the data folder ------------------------------------------------------------------------

// The search order: --data DIR, then $VORN_DATA (both used as given, so that a wrong one is
// named in the error), then ./data (a checkout), then data/ beside the program (a build
// folder, or the Windows zip), then share/vorn/ beside the program's folder (bin/../share/vorn:
// an installed copy under any prefix). When none is a folder, "data" keeps the error texts
// plain and a note says where the program looked.
const char* vornDataDir() {
  // The search, and the note when it fails, happen once; later calls return the stored name until
  // the options are parsed again.
  if (dataDirInUse.empty()) {
    const char* fromEnvironment = std::getenv("VORN_DATA");
    if (!vornOptions.dataDir.empty()) {
      dataDirInUse = vornOptions.dataDir;
    } else if (fromEnvironment && *fromEnvironment) {
      dataDirInUse = fromEnvironment;
    } else if (platformIsFolder("data")) {
      dataDirInUse = "data";
    } else {
      std::string folder = platformProgramDir();
      std::string beside = folder + "/data";
      // "/usr/bin" -> "/usr"; Windows names the program's folder with backslashes.
      std::string prefix = folder.substr(0, folder.find_last_of("/\\"));
      std::string shared = prefix + "/share/vorn";
      // An empty program folder would turn the two candidates into "/data" and "/share/vorn" at
      // the root of the file system, so both are skipped then. For "/opt/vorn/bin" they are
      // "/opt/vorn/bin/data" and "/opt/vorn/share/vorn".
      if (!folder.empty() && platformIsFolder(beside.c_str())) {
        dataDirInUse = beside;
      } else if (!folder.empty() && platformIsFolder(shared.c_str())) {
        dataDirInUse = shared;
      } else {
        dataDirInUse = "data";
        std::fprintf(stderr,
                     "vorn: no data folder found: looked in ./data, %s and %s "
                     "(give one with --data DIR or VORN_DATA)\n",
                     folder.empty() ? "data/ beside the program" : beside.c_str(),
                     folder.empty() ? "share/vorn/ beside its folder" : shared.c_str());
      }
    }
    while (dataDirInUse.size() > 1 && dataDirInUse.back() == '/') dataDirInUse.pop_back();
  }
  // Points into the cached string, so it holds until vornParseOptions clears that. Trailing
  // slashes have been removed, "/srv/vorn//" becoming "/srv/vorn", but a lone "/" stays.
  return dataDirInUse.c_str();
}

// With the folder "/srv/vorn", "data/x.jpg" becomes "/srv/vorn/x.jpg". A path without the "data/"
// prefix comes back as the caller's own pointer and uses up no buffer.
const char* vornDataPath(const char* relative) {
  // Eight buffers used in turn let several paths be held at once; the eighth call after a given
  // one overwrites its text.
  static char paths[8][PATH_MAX + 64];
  static int next = 0;
  if (std::strncmp(relative, "data/", 5) != 0) return relative;
  char* path = paths[next];
  next = (next + 1) % 8;
  // The size is taken from paths[0] because path is a pointer, whose sizeof would be that of an
  // address. The + 5 skips "data/".
  std::snprintf(path, sizeof paths[0], "%s/%s", vornDataDir(), relative + 5);
  return path;
}
