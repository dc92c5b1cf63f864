// The capture (--capture OUT): the frames of the range on a grid (60 fps unless --fps says
// otherwise) into a folder as PNG frames with the song as a WAV (OUT ends in '/'), or through
// the encoder child into a video. An interruption keeps what is whole (the frames written, or
// a shorter video) and ends with 128 + the signal; a failed source ends it as a failure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "capture/offline.h"

// With the session open (or, with a source, the join's session): writes the capture, returns 0.
int offlineRunCapture(const OfflineRequest& request);

// ---- the seams of split captures (capture/shards.cpp, capture/jobs.cpp) ------------------------
// A capture renders its frames unless a source gives them: frame i of the range (0-based) as
// RGB, top row first, at the window's size, asked for in order. A source that cannot give frame
// i says whether the run was stopped (the capture then ends as an interrupted one, with the
// frames before i) or failed (why: a text naming the cause).
enum OfflineSourceResult { offlineSourceFrame, offlineSourceStopped, offlineSourceFailed };
extern OfflineSourceResult (*offlineCaptureSource)(int64_t i, std::vector<uint8_t>* rgb,
                                                   std::string* why);
// Whether the source itself answers interruptions (it gives the frames it already holds, then
// offlineSourceStopped); otherwise the capture stops between two frames as when it renders.
extern bool offlineCaptureSourceStops;
