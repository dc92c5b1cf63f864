// The command line: the setup dialog's choices (used with --no-dialog), the data folder, the
// start position, and the offline rendering modes.
#pragma once
#include <string>
#include <vector>

// A song position as given: seconds ("12.5") or patterns of 16 beats ("2p").
struct VornSongPosition {
  double value = 0.0;
  bool patterns = false;
};

struct VornOptions {
  // The dialog's choices; defaults are the dialog's: full screen 640x480, 4:3, no loop, FSAA.
  bool noDialog = false;
  bool windowed = false;
  int modeWidth = 640, modeHeight = 480;
  bool modeGiven = false;  // without --mode full screen takes 640x480, else the desktop's mode
  float aspect = 4.0f / 3.0f;  // 1.3333334, 1.6 or 1.7777778
  bool loop = false;
  bool noFsaa = false;
  // Antialiasing asked for outright: a display without a 4-sample format is then fatal, where by
  // default the program plays without it there and says so.
  bool fsaa = false;
  // No sound device: the song plays on the system clock, silent (dialog or not).
  bool noSound = false;
  // The version with fewer flashes (dialog or not; offline too). Parsing sets fewerFlashes from
  // it, so that the dialog's "Fewer flashes" starts ticked.
  bool gentle = false;
  bool noVsync = false;  // live play: swaps do not wait for the display's refresh (dialog or not)

  std::string dataDir;  // empty: $VORN_DATA, ./data, data/ beside the program, ../share/vorn
  bool startGiven = false;
  VornSongPosition start;

  // Offline rendering: parsed here, carried out by the offline renderer.
  bool frameGiven = false;
  VornSongPosition frame;
  std::string out;
  bool sizeGiven = false;
  int sizeWidth = 1280, sizeHeight = 720;
  bool aspectGiven = false;
  int fps = 0;  // 0: the mode's default (60 for a capture, 10 for the timedemo)
  std::string capture;
  bool durationGiven = false;
  double duration = 0.0;  // seconds
  std::string contactSheet;
  bool timedemo = false;

  // Captures split into shards: --shard I/N (0 <= I < N; N 0: whole), --jobs N (0: one
  // process), --join OUT SEGMENT... (join[0] is OUT).
  int shardIndex = 0, shardCount = 0;
  int jobs = 0;
  std::vector<std::string> join;
};

extern VornOptions vornOptions;
// What --version prints after the program's name and version: the copyright and the licence.
extern const char* const vornLicenceNotice;

// Parses the command line into vornOptions. --help and --version print and exit 0; anything
// malformed is a usage error (exit 2).
void vornParseOptions(int argc, const char* const* argv);

// Puts the command-line choices into the shell's globals, as the dialog's "Run" would. In full
// screen --mode must be one of display 0's listed modes (else a usage error listing them);
// without --mode full screen plays at 640x480 where the display has it and otherwise at the
// desktop's mode, and one line on stderr says which. A window may have any size from 320x240.
// Antialiasing is on by default only where the display offers a 4-sample format (else one line
// on stderr says it is off); --fsaa and --no-fsaa decide outright.
void vornApplyCommandLineChoices();

// Parsers of single values, false when the text is malformed or out of range.
bool vornParseSize(const char* text, int* width, int* height);  // "WxH", 1..32767 each way
bool vornParseAspect(const char* text, float* aspect);          // "4:3", "16:10", "16:9"
bool vornParseSongPosition(const char* text, VornSongPosition* position);  // >= 0, finite
// viewFraction for an aspect, as the dialog computes it: aspect / (16/9) in double precision.
float vornViewFractionFor(float aspect);

// A data file's path: "data/x.jpg" becomes DIR/x.jpg for the data folder in use; other paths
// are returned unchanged. The text stays valid for the next 7 calls.
const char* vornDataPath(const char* relative);
// The data folder in use (resolved once, on first use): --data, $VORN_DATA, ./data, data/
// beside the program, share/vorn/ beside the program's folder.
const char* vornDataDir();
