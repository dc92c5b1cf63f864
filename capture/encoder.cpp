// The encoder child: see capture/encoder.h.
#include "capture/encoder.h"

#include <cctype>
#include <string>
#include <vector>

#include "shell/errors.h"

namespace {

// Whether a video's name is that of an MP4 (or QuickTime) file, whatever the case of its letters.
bool endsWithMp4(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "mp4" || extension == "m4v" || extension == "mov";
}

// A path as ffmpeg's file protocol, named outright: ffmpeg takes a bare name with a colon for
// a URL ("take:1.mp4": "Protocol not found") and one that starts with '-' for an option.
std::string asFile(const std::string& path) { return "file:" + path; }

}  // namespace

PlatformChild* offlineStartEncoder(const std::string& out, int width, int height, int fps,
                                   const std::string& wavPath) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string rate = std::to_string(fps);
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "rawvideo", "-pixel_format", "rgb24",
                                   "-video_size", size, "-framerate", rate, "-i", "pipe:0",
                                   "-i", asFile(wavPath), "-map", "0:v:0", "-map", "1:a:0",
                                   "-c:v", "libx264", "-preset", "veryfast", "-crf", "16"};
  // Players and browsers take video without colour tags as BT.709 (HD) whatever its size, and
  // ffmpeg's own conversion is BT.601: convert with the BT.709 matrix into limited ("tv")
  // range, in this one scaler (the format after it keeps ffmpeg from converting again), and say
  // so in the stream. The frames carry the tags themselves (setparams): ffmpeg 7 takes the
  // encoder's primaries and transfer from the frames and drops the options' values, so on
  // Debian 13 the options alone left both "unknown". 4:2:0 chroma needs even sides: an odd one
  // is padded with a black line first.
  std::string filter =
      "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,"
      "setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv";
  if (width % 2 || height % 2) filter = "pad=ceil(iw/2)*2:ceil(ih/2)*2," + filter;
  for (const char* a : {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                        "-color_range", "tv"})
    args.push_back(a);
  args.push_back("-vf");
  args.push_back(filter);
  for (const char* a : {"-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"}) args.push_back(a);
  // The song is as long as the frames, and is cut to the frames made when a capture stops. But
  // ffmpeg 7 reads each input in a thread of its own, ahead of the others: by the time the song
  // is cut it may have read a few tenths of a second past the last frame. The output ends with
  // the pictures, whatever it read.
  args.push_back("-shortest");
  // An MP4's index goes first, so that a browser plays it while it loads.
  if (endsWithMp4(out)) {
    args.push_back("-movflags");
    args.push_back("+faststart");
  }
  args.push_back(asFile(out));
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  PlatformChild* encoder = platformStartPiped(argv.data());
  if (!encoder) vornFatalf("cannot start ffmpeg: %s", platformError());
  return encoder;
}
