// Offline rendering from the command line: the request, the one frame (--frame) and the
// choice of mode. The session and its frame loop are in session.cpp, the capture in capture.cpp,
// the contact sheet in contactsheet.cpp, the timedemo in timedemo.cpp, split captures in
// shards.cpp and jobs.cpp, the files in files.cpp and the encoder child in encoder.cpp; the
// frame arithmetic lives in offline_math.cpp.
#include "capture/offline.h"

#include <cstdint>
#include <vector>

#include "capture/capture.h"
#include "capture/contactsheet.h"
#include "capture/files.h"
#include "capture/session.h"
#include "capture/timedemo.h"
#include "music/songclock.h"
#include "shell/errors.h"
#include "shell/options.h"
#include "shell/shell.h"

namespace {

int runFrame(const OfflineRequest& request) {
  const int64_t sample = request.frameSample;
  if (request.out.empty()) vornUsageError("--frame needs --out FILE.png");
  if (sample >= offlineRunLength(request))
    vornUsageError("--frame lies beyond the end of the song");
  offlineUseGrid(60);
  offlineRenderGridFrame(offlineNearestFrame(sample, 60));
  std::vector<uint8_t> rgb;
  offlineReadFrame(&rgb);
  offlineFinishFrame();
  offlineWritePng(request.out, rgb.data(), windowWidth, windowHeight);
  return 0;
}

}  // namespace

bool vornOfflineRequested(const VornOptions& o) {
  return o.frameGiven || !o.capture.empty() || !o.contactSheet.empty() || o.timedemo ||
         !o.join.empty();
}

static int64_t samplesOf(const VornSongPosition& position) {
  return position.patterns ? vornFrameOfPatterns(position.value, 130.0f)
                           : vornFrameOfSeconds(position.value);
}

OfflineRequest vornOfflineRequestFrom(const VornOptions& o) {
  OfflineRequest r;
  int modes = o.frameGiven + !o.capture.empty() + !o.contactSheet.empty() + o.timedemo +
              !o.join.empty();
  if (modes > 1)
    vornUsageError("choose one of --frame, --capture, --contact-sheet, --timedemo, --join");
  if (o.frameGiven) {
    r.mode = offlineFrame;
    r.out = o.out;
    r.frameSample = samplesOf(o.frame);
  } else if (!o.capture.empty()) {
    r.mode = offlineCapture;
    r.out = o.capture;
  } else if (!o.contactSheet.empty()) {
    r.mode = offlineContactSheet;
    r.out = o.contactSheet;
  } else if (o.timedemo) {
    r.mode = offlineTimedemo;
  } else if (!o.join.empty()) {
    r.mode = offlineJoin;
    r.out = o.join[0];
    r.joinSegments.assign(o.join.begin() + 1, o.join.end());
  }
  r.shardIndex = o.shardIndex;
  r.shardCount = o.shardCount;
  r.jobs = o.jobs;
  r.width = o.sizeWidth;
  r.height = o.sizeHeight;
  r.sizeGiven = o.sizeGiven;
  r.aspect = o.aspectGiven ? o.aspect : 0.0f;
  r.fps = o.fps;
  r.loop = o.loop;
  if (o.startGiven) r.startSample = samplesOf(o.start);
  if (o.durationGiven) r.durationSamples = vornFrameOfSeconds(o.duration);
  return r;
}

int vornOfflineMain(const OfflineRequest& given) {
  OfflineRequest request = given;
  // The join opens its session from the segments' manifests; --jobs opens its own once its
  // workers have started.
  if (request.mode == offlineJoin) return offlineRunJoin(request);
  // A contact sheet holds 48 frames: small cells unless a size was asked for.
  if (request.mode == offlineContactSheet && !request.sizeGiven) {
    request.width = 320;
    request.height = 180;
  }
  if (request.width < 16 || request.height < 16 || request.width > 8192 || request.height > 8192)
    vornUsageError("--size: expected WxH between 16x16 and 8192x8192");
  if (request.fps < 0 || request.fps > 1000) vornUsageError("--fps: expected 1 to 1000");
  const float aspect = request.aspect;
  if (request.mode == offlineCapture && request.jobs > 0) return offlineRunJobs(request);
  offlineCaptureSessionOpen(request, aspect);
  int status = 0;
  switch (request.mode) {
    case offlineFrame: status = runFrame(request); break;
    case offlineCapture:
      status = request.shardCount > 0 ? offlineRunShard(request) : offlineRunCapture(request);
      break;
    case offlineContactSheet: status = offlineRunContactSheet(request); break;
    case offlineTimedemo: status = offlineRunTimedemo(request); break;
    case offlineJoin:
    case offlineNone: break;
  }
  offlineSessionClose();
  return status;
}
