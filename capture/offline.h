// Offline rendering: single frames, captures, contact sheets and the timedemo.
//
// Every frame is a function of the song position, so the production can be rendered without a
// display or a sound device, frame-exact: a frame rendered here equals the frame a full capture
// from position 0 renders at the same position, the shared random generator included.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum OfflineMode {
  offlineNone, offlineFrame, offlineCapture, offlineContactSheet, offlineTimedemo, offlineJoin
};

struct OfflineRequest {
  OfflineMode mode = offlineNone;
  std::string out;          // PNG (frame, contact sheet); video file or folder ending in '/' (capture)
  int64_t frameSample = 0;      // --frame: the position in samples (rounded to the 60 fps grid)
  int64_t startSample = 0;      // --start (rounded to the grid in use)
  int64_t durationSamples = -1; // --duration; -1: to the end
  int width = 1280, height = 720;
  bool sizeGiven = false;   // the contact sheet picks a small cell size unless asked otherwise
  // The shape a screen shows the image at, as --aspect gives it: 4/3, 1.6 or 16/9 (the frame
  // buffer of a full-screen mode of that size on such a screen). 0: square pixels, the picture
  // fits the image's own shape.
  float aspect = 0.0f;
  int fps = 0;              // 0: 60 for captures, 10 for the timedemo
  bool loop = false;        // wrap at the song's end and run it twice
  int shardIndex = 0, shardCount = 0;     // --shard I/N: a capture renders one segment
  int jobs = 0;                           // --jobs N: N worker processes render a capture
  std::vector<std::string> joinSegments;  // --join OUT SEGMENT...: the segments (out is OUT)
};

struct VornOptions;
// Whether the command line asks for an offline mode, and that request.
bool vornOfflineRequested(const VornOptions& options);
OfflineRequest vornOfflineRequestFrom(const VornOptions& options);

// Runs the request and returns the process status (0). Failures are fatal (status 1) with a
// text on stderr; no message box is ever shown.
int vornOfflineMain(const OfflineRequest& request);

// ---- in-process rendering (tests and tools) -------------------------------------------------
// Opens the offscreen display at width x height with the given aspect (0: square pixels), runs the
// precalc and opens the song without a device. Once per process.
void offlineSessionOpen(int width, int height, float aspect);
// Renders frame k of a grid of fps frames per second exactly as a full capture does and reads
// the whole window back as RGB, top row first.
void offlineRenderFrame(int64_t k, int fps, std::vector<uint8_t>* rgb);

// ---- frame arithmetic (pure, exposed for tests) --------------------------------------------
constexpr int64_t offlineSampleRate = 44100;
// Sample position of frame k on a grid of fps frames per second: floor(k * 44100 / fps).
int64_t offlineFrameSample(int64_t k, int fps);
// The grid frame at or after a sample position: the inverse of offlineFrameSample on the grid.
int64_t offlineFrameAtOrAfter(int64_t sample, int fps);
// The grid frame nearest a sample position.
int64_t offlineNearestFrame(int64_t sample, int fps);
// Shard i of n of a capture of `count` frames holds every n-th frame from the capture's i-th:
// this many. Interleaved, the shards sample the whole range alike and cost about the same.
int64_t offlineShardFrameCount(int64_t count, int i, int n);
// The name a shard's manifest gives the aspect of a capture at width x height (OfflineRequest's
// aspect, 0: square pixels): "4:3", "16:10", "16:9", or "square" for square pixels on an image
// of none of those shapes. Each name stands for what it renders, old manifests' included.
const char* offlineAspectName(float aspect, int width, int height);
// Draws taken from the shared generator before frame k of a full capture, counted from the
// state right after the precalc: 2 per frame for the grain, and the 1024 of the particle spin
// table once the first particle frame j has been drawn (j < 0: no particle frame).
uint64_t offlineDrawsBeforeFrame(int64_t k, int64_t j);

// In capture/shards.cpp: one shard of a capture into a segment (--capture SEG --shard I/N) and
// the join (--join).
int offlineRunShard(const OfflineRequest& request);
int offlineRunJoin(const OfflineRequest& request);
// In capture/jobs.cpp: a capture whose frames N worker processes render (--capture OUT
// --jobs N).
int offlineRunJobs(const OfflineRequest& request);
