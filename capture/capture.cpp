// The capture: the frames of a range into PNGs and a WAV, or through the encoder into a video.
#include "capture/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/encoder.h"
#include "capture/files.h"
#include "capture/session.h"
#include "platform/platform.h"
#include "shell/errors.h"
#include "shell/progress.h"
#include "shell/shell.h"

OfflineSourceResult (*offlineCaptureSource)(int64_t i, std::vector<uint8_t>* rgb,
                                           std::string* why) = nullptr;
bool offlineCaptureSourceStops = false;

int offlineRunCapture(const OfflineRequest& request) {
  const int fps = request.fps > 0 ? request.fps : 60;
  offlineUseGrid(fps);
  int64_t first = 0, count = 0;
  offlineFrameRange(request, fps, &first, &count);
  if (count == 0) vornUsageError("--capture: the range holds no frame");
  const int64_t firstSample = offlineFrameSample(first, fps);
  const int64_t audioSamples = offlineFrameSample(first + count, fps) - firstSample;
  const bool toFolder = !request.out.empty() &&
                        (request.out.back() == '/' || request.out.back() == platformPathSeparator);

  PlatformChild* encoder = nullptr;
  std::string wavPath;
  if (toFolder) {
    offlineMakeDirectories(request.out.substr(0, request.out.size() - 1));
    wavPath = request.out + "song.wav";
    offlineWriteWav(wavPath, firstSample, audioSamples);
  } else {
    char name[1024];
    if (!platformTempFile(name, sizeof name))
      vornFatalf("cannot create a temporary file: %s", std::strerror(errno));
    wavPath = name;
    offlineWriteWav(wavPath, firstSample, audioSamples);
    encoder = offlineStartEncoder(request.out, windowWidth, windowHeight, fps, wavPath);
  }

  char what[48] = "capture";
  if (request.jobs > 0) std::snprintf(what, sizeof what, "capture, %d jobs", request.jobs);
  VornProgress progress;
  vornProgressStart(&progress, what, count);
  // Ends the capture at frame i on an interruption: what was made is kept as a shorter
  // capture, and the line says what.
  auto stopAt = [&](int64_t i) {
    if (toFolder)
      offlineEndInterruptedf("%lld of %lld frames written to %s", static_cast<long long>(i),
                             static_cast<long long>(count), request.out.c_str());
    // What ffmpeg has is finished as a shorter video; if it cannot be, no broken file stays.
    // The song is cut where the frames end (ffmpeg reads it as it goes), so that the sound
    // does not run on past the last picture.
    const int64_t samplesMade = offlineFrameSample(first + i, fps) - firstSample;
    if (!platformTruncateFile(wavPath.c_str(), 44 + samplesMade * 4)) {
      // Then the sound runs on past the pictures: still a whole, playable video.
    }
    int status = platformChildFinish(encoder);
    std::remove(wavPath.c_str());
    if (i > 0 && status == 0)
      offlineEndInterruptedf("%s holds the first %lld of %lld frames", request.out.c_str(),
                             static_cast<long long>(i), static_cast<long long>(count));
    std::remove(request.out.c_str());
    offlineEndInterruptedf("%s removed", request.out.c_str());
  };
  // Ends the capture at frame i when its source failed: a folder keeps the frames written (they
  // are whole), a video that lacks its end is removed.
  auto failAt = [&](int64_t i, const std::string& why) {
    if (!progress.lines) std::fprintf(stderr, "\n");  // below the progress bar
    if (toFolder)
      vornFatalf("%s (%lld of %lld frames written to %s)", why.c_str(),
                 static_cast<long long>(i), static_cast<long long>(count), request.out.c_str());
    platformChildFinish(encoder);
    std::remove(wavPath.c_str());
    std::remove(request.out.c_str());
    vornFatalf("%s; %s removed", why.c_str(), request.out.c_str());
  };

  std::vector<uint8_t> rgb;
  for (int64_t i = 0; i < count; ++i) {
    if (!offlineCaptureSourceStops && offlineInterrupted()) stopAt(i);
    if (offlineCaptureSource) {
      std::string why;
      OfflineSourceResult given = offlineCaptureSource(i, &rgb, &why);
      if (given == offlineSourceStopped) stopAt(i);
      if (given == offlineSourceFailed) failAt(i, why);
    } else {
      offlineRenderGridFrame(first + i);
      offlineReadFrame(&rgb);
      offlineFinishFrame();
    }
    if (toFolder) {
      char name[32];
      std::snprintf(name, sizeof name, "frame%06lld.png", static_cast<long long>(i));
      offlineWritePng(request.out + name, rgb.data(), windowWidth, windowHeight);
    } else if (!platformChildWrite(encoder, rgb.data(), rgb.size())) {
      int status = platformChildFinish(encoder);
      std::remove(wavPath.c_str());
      vornFatalf("ffmpeg stopped (status %d) while writing %s", status,
                 request.out.c_str());
    }
    vornProgressShow(&progress, i + 1);
  }
  if (!toFolder) {
    int status = platformChildFinish(encoder);
    std::remove(wavPath.c_str());
    if (status != 0)
      vornFatalf("ffmpeg failed (status %d) writing %s", status,
                 request.out.c_str());
  }
  std::fprintf(stderr, "vorn: wrote %lld frames at %d fps to %s\n", static_cast<long long>(count),
               fps, request.out.c_str());
  return 0;
}
