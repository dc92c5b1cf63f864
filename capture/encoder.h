// The encoder child of a capture to a video: the ffmpeg program, started with an argument
// vector (never through a shell), reading raw RGB frames (width x height, top row first) on its
// standard input and the song from a WAV, writing H.264 in BT.709 limited range with AAC sound
// into out (an MP4 with its index first, so that a browser plays it while it loads).
#pragma once
#include <string>

#include "platform/platform.h"

// The running encoder; failing to start it is fatal. The frames go in with platformChildWrite,
// and platformChildFinish ends the video and gives ffmpeg's status.
PlatformChild* offlineStartEncoder(const std::string& out, int width, int height, int fps,
                                   const std::string& wavPath);
