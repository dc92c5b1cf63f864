// Offline rendering. Section index (the frame arithmetic lives in offline_math.cpp):
//   2. files                 (PNG through libpng, or stb_image_write where there is no libpng;
//                             WAV from the decoded song)
//   3. progress              (the clock; the bar or the log lines: shell/progress.h)
//   4. set-up                (offscreen display, precalc, the device-less song)
//   5. frames                (putting the generator and the clock where a full capture has them)
//   6. modes                 (frame, capture, contact sheet, timedemo)
#include "capture/offline.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(VORN_PNG_LIBPNG)
#include <png.h>
#else
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC  // ours alone: no clash with a copy inside another library
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#endif

#include "engine/particles/particles.h"
#include "engine/render/compositor.h"
#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "music/songclock.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "production/production.h"
#include "production/scalars.h"
#include "shell/capabilities.h"
#include "shell/errors.h"
#include "shell/options.h"
#include "shell/progress.h"
#include "shell/scratch.h"
#include "shell/shell.h"

// ============================================================================================
// 2. files
// ============================================================================================

namespace {

// Closes a file written with stdio, ending with the cause when any of it did not reach the
// disk: a full disk often shows only as the last buffer's write, when the file is closed.
void closeWritten(std::FILE* file, const std::string& path) {
  const bool failed = std::ferror(file) != 0;
  int error = failed ? errno : 0;
  const bool notClosed = std::fclose(file) != 0;
  if (notClosed && !error) error = errno;
  if (failed || notClosed)
    vornFatalf("cannot write %s: %s", path.c_str(), std::strerror(error ? error : EIO));
}

#if defined(VORN_PNG_LIBPNG)
// libpng's errors end the write through a jump back here, with the text it gave.
struct PngFailure {
  char text[200];
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->text, sizeof failure->text, "%s", message ? message : "libpng failed");
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// RGB rows, top row first, into an open file, at libpng's fastest compression with the sub
// filter: about a third of the processor time of stb_image_write's, and smaller
// (bench/segment_formats.cpp), so that writing a capture's frames costs little beside drawing
// them.
void encodePng(std::FILE* file, const std::string& path, const uint8_t* rgb, int width,
               int height) {
  PngFailure failure{};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    vornFatalf("cannot write %s: out of memory", path.c_str());
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    vornFatalf("cannot write %s: %s", path.c_str(), failure.text);
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}
#else
// stb_image_write writes through our own stream, so that a failure names its cause as every
// other file error does.
void writeToFile(void* context, void* data, int size) {
  std::FILE* file = static_cast<std::FILE*>(context);
  if (std::fwrite(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size))
    std::fseek(file, 0, SEEK_END);  // the error flag stays set for the check below
}

// RGB rows, top row first, into an open file.
void encodePng(std::FILE* file, const std::string& path, const uint8_t* rgb, int width,
               int height) {
  stbi_write_png_compression_level = 4;  // frames of a capture: speed over the last few percent
  if (!stbi_write_png_to_func(writeToFile, file, width, height, 3, rgb, width * 3)) {
    std::fclose(file);
    vornFatalf("cannot write %s: out of memory", path.c_str());
  }
}
#endif

// RGB rows, top row first.
void writePng(const std::string& path, const uint8_t* rgb, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) vornFatalf("cannot write %s: %s", path.c_str(), std::strerror(errno));
  encodePng(file, path, rgb, width, height);
  closeWritten(file, path);
}

void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The song's samples [first, first + count) as a 16-bit stereo WAV; positions past the end wrap
// (only a looping capture reaches them).
void writeWav(const std::string& path, int64_t first, int64_t count) {
  const int64_t length = vornSongFrameCount();
  uint32_t dataBytes = static_cast<uint32_t>(count * 4);
  std::vector<uint8_t> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  putLe(header, 36 + dataBytes, 4);
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLe(header, 16, 4);
  putLe(header, 1, 2);  // PCM
  putLe(header, 2, 2);  // stereo
  putLe(header, offlineSampleRate, 4);
  putLe(header, offlineSampleRate * 4, 4);
  putLe(header, 4, 2);
  putLe(header, 16, 2);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  putLe(header, dataBytes, 4);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) vornFatalf("cannot write %s: %s", path.c_str(), std::strerror(errno));
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  int64_t done = 0;
  while (ok && done < count && length > 0) {
    int64_t at = (first + done) % length;
    int64_t run = std::min(count - done, length - at);
    ok = std::fwrite(vornSongPcmFrames(at, run), 4, static_cast<size_t>(run), file) ==
         static_cast<size_t>(run);
    done += run;
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) vornFatalf("cannot write %s: %s", path.c_str(), std::strerror(errno));
}

// ============================================================================================
// 3. progress
// ============================================================================================

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ============================================================================================
// 4. set-up
// ============================================================================================

uint32_t stateAfterPrecalc = 0;
double precalcSeconds = 0.0;
int64_t firstParticleFrame = -2;  // on the grid in use; -1: none, -2: no grid chosen yet
int gridFps = 60;

// The start-up's two spare textures, held for the life of the process like every asset so that
// a leak checker sees them as owned. (volatile: stores never read would be optimised away.)
static Texture* volatile spareTextures[2];

// The window's size and view for an offline run; no message boxes: offline runs are for
// machines and scripts. Images have square pixels: without an aspect (0) the picture fits the
// image's own shape; an aspect given says which shape a screen shows these pixels at, as a
// full-screen mode of another shape than the monitor's is shown.
void setOfflineWindow(int width, int height, float aspect) {
  vornSetMessageBoxes(false);
  windowWidth = width;
  windowHeight = height;
  fullscreen = 0;
  fsaaEnabled = 0;  // a multisampled read-back would be unresolved
  displayMode = -1;
  displayAspect = aspect;
  vornFitPicture(aspect <= 0.0f);
}

void openOffscreen(const OfflineRequest& request, float aspect) {
  // No X server: an offscreen surface.
  platformUseOffscreen();
  setOfflineWindow(request.width, request.height, aspect);
  platformCloseWindow();  // a test may open one session after another
  if (!platformVideoInit()) vornFatalf("cannot start the video subsystem: %s", platformError());
  PlatformWindowDesc desc{};
  desc.title = "VORN";
  desc.width = windowWidth;
  desc.height = windowHeight;
  desc.fullscreen = false;
  desc.modeIndex = -1;
  desc.depthBits = 24;
  desc.multisample = false;
  desc.hidden = true;
  if (!platformOpenWindow(desc)) vornFatalf("cannot open the offscreen display: %s", platformError());
  if (const char* debug = std::getenv("VORN_DEBUG_OFFSCREEN"); debug && *debug && *debug != '0') {
    // Which buffer the frames come from, and its bits: the tests hold both builds to the same.
    GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, samples = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_SAMPLES, &samples);
    std::fprintf(stderr, "vorn-offscreen route=%s size=%dx%d rgba=%d/%d/%d/%d depth=%d stencil=%d samples=%d\n",
                 platformOffscreenRoute(), windowWidth, windowHeight, red, green, blue, alpha,
                 depth, stencil, samples);
  }
  vornSetRenderTextureSize();
  vornCheckExtensions();
  vornCheckVisual();
  // The start-up's two spare textures, kept so that the loading and the GL objects match a
  // live run (they draw nothing from the generator).
  for (int i = 0; i < 2; ++i)
    spareTextures[i] = vornSolidTexture(128, 128, 0, 0, 0, 0, vornVec3(1.0f, 1.0f, 1.0f), 0);
}

// Only the stretch of song a run shows is decoded: with a margin for the grid's rounding and
// the spectrum's window before each frame. A frame asked for outside it still comes out exact
// (the rest of the song is decoded then), only later.
void decodePartFor(int64_t startSample, int64_t durationSamples) {
  constexpr int64_t margin = 2 * offlineSampleRate;
  const int64_t end = durationSamples < 0 ? INT64_MAX / 2 : startSample + durationSamples + margin;
  vornMusicDecodePart(std::max<int64_t>(0, startSample - margin), end);
}

void startProduction(const OfflineRequest& request) {
  if (request.mode == offlineFrame) decodePartFor(request.frameSample, 0);
  else if (request.mode == offlineCapture) decodePartFor(request.startSample, request.durationSamples);
  else vornMusicDecodePart(-1, -1);  // the contact sheet and the timedemo span the song
  double started = wallSeconds();
  productionPrecalc();
  precalcSeconds = wallSeconds() - started;
  stateAfterPrecalc = vornRandState;
  vornResetState();
  playbackStarted = 1;
  loopMusic = request.loop ? 1 : 0;
  vornMusicSetOffline(1);
  vornMusicStart(vornDataPath("data/lumbrix.ogg"), 130.0f, loopMusic);
}

// Total samples an offline run may cover: the song, or twice the song when looping.
int64_t runLength(const OfflineRequest& request) {
  return vornSongFrameCount() * (request.loop ? 2 : 1);
}

// The first frame of the grid whose song time draws the particle cloud: the frame at which a
// full capture fills the particle spin table.
int64_t findFirstParticleFrame(int fps) {
  int64_t length = vornSongFrameCount();
  for (int64_t k = 0;; ++k) {
    int64_t sample = offlineFrameSample(k, fps);
    if (sample >= length) return -1;
    vornSongSetFrame(sample);
    if (particleWindow(vornSongTime())) return k;
  }
}

void useGrid(int fps) {
  gridFps = fps;
  firstParticleFrame = findFirstParticleFrame(fps);
}

// ============================================================================================
// 5. frames
// ============================================================================================

// Puts the generator where a full capture from position 0 has it before grid frame k, the spin
// table included, and the clock on that frame's sample; then draws the frame.
void renderGridFrame(int64_t k) {
  const int64_t j = firstParticleFrame;
  if (j >= 0 && k > j && !vornSpinTablesFilled()) {
    // A full capture filled the table at frame j from the state it had there.
    vornRandState = vornRandStateAfter(stateAfterPrecalc, offlineDrawsBeforeFrame(j, j));
    vornFillSpinTables();
  }
  uint64_t draws = offlineDrawsBeforeFrame(k, j);
  // Frames rendered out of order (never by a capture) may find the table already filled at j.
  if (j >= 0 && k == j && vornSpinTablesFilled()) draws += 1024;
  vornRandState = vornRandStateAfter(stateAfterPrecalc, draws);
  vornSongSetFrame(offlineFrameSample(k, gridFps));
  productionFrame();
}

// The whole window (the letterbox bars included), RGB, top row first.
void readFrame(std::vector<uint8_t>* rgb) {
  const int w = windowWidth, h = windowHeight;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(w) * h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Where the frame was drawn: the back buffer of Linux's offscreen surface, the colour
  // attachment of a framebuffer object, a pbuffer's only buffer.
  GLint drawBuffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glReadBuffer(static_cast<GLenum>(drawBuffer));
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  rgb->resize(bottomUp.size());
  const size_t row = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; ++y)
    std::memcpy(rgb->data() + y * row, bottomUp.data() + (h - 1 - y) * row, row);
}

// Ends a frame as the main loop does: the per-frame error check, then the swap (read first:
// the offscreen surface is single-buffered).
// Between frames every user of the scratch pool has given its memory back: a frame that does
// not would run the pool dry some thousands of frames later, far from the cause.
void finishFrame() {
  vornCheckGlError();
  if (vornScratchInUse() != 0)
    vornFatalf("scratch memory not released by the frame: %u bytes still in use",
               vornScratchInUse());
  platformSwap();
}

// Interrupts (Ctrl+C, SIGTERM) are caught by the platform so that the run stops between two
// frames and its status tells which signal ended it: 128 + the signal, as a shell reports a
// process killed by it (130 for Ctrl+C). An interrupted run has written incomplete output: that
// is a failure, never a success.
int interruptSignal = 0;

void catchInterrupts() { platformCatchInterrupts(); }

// The signal that asked the run to stop, 0 if none. The platform records a signal as it
// arrives; a caller that never polls the display (a --jobs worker between its frames) sees it
// here at once.
int signalReceived() {
  if (!interruptSignal) interruptSignal = platformInterrupt();
  return interruptSignal;
}

bool interrupted() {
  PlatformEvent event;
  while (platformPollEvent(&event))
    if (event.type == eventQuit && !interruptSignal) interruptSignal = 15;  // as SIGTERM
  return signalReceived() != 0;
}

// Ends an interrupted run through the normal closing of the display, saying what was left.
[[noreturn]] void endInterrupted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void endInterrupted(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "\nVORN: interrupted: %s\n", text);
  vornMusicStop();
  platformCloseWindow();
  std::exit(128 + interruptSignal);
}

// For the modes whose output is written only at the end: nothing has been written yet.
void stopIfInterrupted() {
  if (interrupted()) endInterrupted("nothing written");
}

// The frame range [first, first + count) of the grid covered by --start / --duration.
void frameRange(const OfflineRequest& request, int fps, int64_t* first, int64_t* count) {
  const int64_t start = request.startSample, duration = request.durationSamples;
  const int64_t length = runLength(request);
  if (start >= length) vornUsageError("--start lies beyond the end of the song");
  int64_t end = duration < 0 ? length : std::min(length, start + duration);
  // Ranges start on the grid, so that they render exactly the frames of a full capture.
  *first = offlineNearestFrame(start, fps);
  int64_t last = offlineFrameAtOrAfter(end, fps);  // first frame not rendered
  *count = std::max<int64_t>(last - *first, 0);
}

// ============================================================================================
// 6. modes
// ============================================================================================

int runFrame(const OfflineRequest& request) {
  const int64_t sample = request.frameSample;
  if (request.out.empty()) vornUsageError("--frame needs --out FILE.png");
  if (sample >= runLength(request)) vornUsageError("--frame lies beyond the end of the song");
  useGrid(60);
  renderGridFrame(offlineNearestFrame(sample, 60));
  std::vector<uint8_t> rgb;
  readFrame(&rgb);
  finishFrame();
  writePng(request.out, rgb.data(), windowWidth, windowHeight);
  return 0;
}

// Whether a video's name is that of an MP4 (or QuickTime) file, whatever the case of its letters.
bool endsWithMp4(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "mp4" || extension == "m4v" || extension == "mov";
}

// The ffmpeg program, started with an argument vector (never through a shell), reading raw RGB
// frames on its standard input.
PlatformChild* startEncoder(const OfflineRequest& request, int fps, const std::string& wavPath) {
  std::string size = std::to_string(windowWidth) + "x" + std::to_string(windowHeight);
  std::string rate = std::to_string(fps);
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "rawvideo", "-pixel_format", "rgb24",
                                   "-video_size", size, "-framerate", rate, "-i", "pipe:0",
                                   "-i", wavPath, "-map", "0:v:0", "-map", "1:a:0",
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
  if (windowWidth % 2 || windowHeight % 2) filter = "pad=ceil(iw/2)*2:ceil(ih/2)*2," + filter;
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
  if (endsWithMp4(request.out)) {
    args.push_back("-movflags");
    args.push_back("+faststart");
  }
  args.push_back(request.out);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  PlatformChild* encoder = platformStartPiped(argv.data());
  if (!encoder) vornFatalf("cannot start ffmpeg: %s", platformError());
  return encoder;
}

void makeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == platformPathSeparator) {
      std::string part = path.substr(0, i);
      if (!platformMakeFolder(part.c_str()))
        vornFatalf("cannot create %s: %s", part.c_str(), std::strerror(errno));
    }
  }
}

int runCapture(const OfflineRequest& request) {
  if (request.shardCount > 0) return offlineRunShard(request);
  const int fps = request.fps > 0 ? request.fps : 60;
  useGrid(fps);
  int64_t first = 0, count = 0;
  frameRange(request, fps, &first, &count);
  if (count == 0) vornUsageError("--capture: the range holds no frame");
  const int64_t firstSample = offlineFrameSample(first, fps);
  const int64_t audioSamples = offlineFrameSample(first + count, fps) - firstSample;
  const bool toFolder = !request.out.empty() &&
                        (request.out.back() == '/' || request.out.back() == platformPathSeparator);

  PlatformChild* encoder = nullptr;
  std::string wavPath;
  if (toFolder) {
    makeDirectories(request.out.substr(0, request.out.size() - 1));
    wavPath = request.out + "song.wav";
    writeWav(wavPath, firstSample, audioSamples);
  } else {
    char name[1024];
    if (!platformTempFile(name, sizeof name))
      vornFatalf("cannot create a temporary file: %s", std::strerror(errno));
    wavPath = name;
    writeWav(wavPath, firstSample, audioSamples);
    encoder = startEncoder(request, fps, wavPath);
  }

  char what[48] = "capture";
  if (request.jobs > 0) std::snprintf(what, sizeof what, "capture, %d jobs", request.jobs);
  VornProgress progress;
  vornProgressStart(&progress, what, count);
  // Ends the capture at frame i on an interruption: what was made is kept as a shorter
  // capture, and the line says what.
  auto stopAt = [&](int64_t i) {
    if (toFolder)
      endInterrupted("%lld of %lld frames written to %s", static_cast<long long>(i),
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
      endInterrupted("%s holds the first %lld of %lld frames", request.out.c_str(),
                     static_cast<long long>(i), static_cast<long long>(count));
    std::remove(request.out.c_str());
    endInterrupted("%s removed", request.out.c_str());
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
    if (!offlineCaptureSourceStops && interrupted()) stopAt(i);
    if (offlineCaptureSource) {
      std::string why;
      OfflineSourceResult given = offlineCaptureSource(i, &rgb, &why);
      if (given == offlineSourceStopped) stopAt(i);
      if (given == offlineSourceFailed) failAt(i, why);
    } else {
      renderGridFrame(first + i);
      readFrame(&rgb);
      finishFrame();
    }
    if (toFolder) {
      char name[32];
      std::snprintf(name, sizeof name, "frame%06lld.png", static_cast<long long>(i));
      writePng(request.out + name, rgb.data(), windowWidth, windowHeight);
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

// ---- contact sheet ----------------------------------------------------------------------
// A 5 x 7 pixel font for the labels: digits and the few signs they use.
const char* glyph(char c) {
  switch (c) {
    case '0': return "01110100011001110101110011000101110";
    case '1': return "00100011000010000100001000010001110";
    case '2': return "01110100010000100010001000100011111";
    case '3': return "11111000100010000010000011000101110";
    case '4': return "00010001100101010010111110001000010";
    case '5': return "11111100001111000001000011000101110";
    case '6': return "00110010001000011110100011000101110";
    case '7': return "11111000010001000100010000100001000";
    case '8': return "01110100011000101110100011000101110";
    case '9': return "01110100011000101111000010001001100";
    case '.': return "00000000000000000000000000110001100";
    case ':': return "00000011000110000000011000110000000";
    case 'p': return "00000000001111010001111101000010000";
    case 's': return "00000000000111110000011100000111110";
    default: return "00000000000000000000000000000000000";
  }
}

void drawText(std::vector<uint8_t>* sheet, int sheetWidth, int x, int y, const char* text,
              int scale) {
  for (; *text; ++text, x += 6 * scale) {
    const char* g = glyph(*text);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g[row * 5 + col] == '1')
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              size_t at = (static_cast<size_t>(y + row * scale + dy) * sheetWidth + x +
                           col * scale + dx) * 3;
              (*sheet)[at] = (*sheet)[at + 1] = (*sheet)[at + 2] = 230;
            }
  }
}

int runContactSheet(const OfflineRequest& request) {
  if (request.out.empty()) vornUsageError("--contact-sheet needs a FILE.png");
  const int columns = 6, rows = 8, cells = columns * rows;
  const int fps = 60;
  useGrid(fps);
  int64_t first = 0, count = 0;
  frameRange(request, fps, &first, &count);
  if (count == 0) vornUsageError("--contact-sheet: the range holds no frame");
  const int w = windowWidth, h = windowHeight;
  const int scale = h >= 360 ? 2 : 1;
  const int label = 7 * scale + 6, gap = 4;
  const int sheetWidth = columns * (w + gap) + gap, sheetHeight = rows * (h + label + gap) + gap;
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetWidth) * sheetHeight * 3, 24);
  VornProgress progress;
  vornProgressStart(&progress, "contact sheet", cells);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < cells; ++i) {
    stopIfInterrupted();
    // Cell i shows the middle of the i-th of 48 equal spans of the range.
    int64_t k = first + (2 * i + 1) * count / (2 * cells);
    renderGridFrame(k);
    readFrame(&rgb);
    finishFrame();
    int x0 = gap + (i % columns) * (w + gap), y0 = gap + (i / columns) * (h + label + gap);
    for (int y = 0; y < h; ++y)
      std::memcpy(&sheet[(static_cast<size_t>(y0 + y) * sheetWidth + x0) * 3], &rgb[y * w * 3],
                  static_cast<size_t>(w) * 3);
    // Label: song time in patterns and in minutes:seconds.
    double seconds = static_cast<double>(offlineFrameSample(k, fps)) / offlineSampleRate;
    char text[48];
    std::snprintf(text, sizeof text, "%.3fp %d:%04.1f", seconds * 130.0 / 960.0,
                  static_cast<int>(seconds) / 60, std::fmod(seconds, 60.0));
    drawText(&sheet, sheetWidth, x0 + 2, y0 + h + 3, text, scale);
    vornProgressShow(&progress, i + 1);
  }
  writePng(request.out, sheet.data(), sheetWidth, sheetHeight);
  std::fprintf(stderr, "vorn: wrote %s (%d frames)\n", request.out.c_str(), cells);
  return 0;
}

// The timedemo's split of a frame's time: the scene pass (tunnel and its copy), the layers
// and the glow; the rest (title, grain, swap, bookkeeping) is what remains of the run's time.
// At the boundaries of these three the GL is waited for, so that the time lands in the part
// whose work was queued (as often as the split always did).
struct TimedemoSplit {
  double scene, layers;
  double lastMark;
  ProductionPart lastPart;
};
TimedemoSplit timedemoSplit;

void timedemoMark(ProductionPart part) {
  // Only at the split's own boundaries: waiting for the GL stalls the work it would overlap.
  if (part != partShell && part != partLayers && part != partOverlays && part != partCount) return;
  if (part != partShell) glFinish();  // the frame before ended with one
  const double now = wallSeconds();
  if (part != partShell) {
    const double spent = now - timedemoSplit.lastMark;
    if (timedemoSplit.lastPart <= partSceneCopy)
      timedemoSplit.scene += spent;
    else if (timedemoSplit.lastPart <= partGlow)
      timedemoSplit.layers += spent;
  }
  timedemoSplit.lastMark = now;
  timedemoSplit.lastPart = part;
}

int runTimedemo(const OfflineRequest& request) {
  const int fps = request.fps > 0 ? request.fps : 10;
  useGrid(fps);
  int64_t first = 0, count = 0;
  frameRange(request, fps, &first, &count);
  // As live play does, every program is built and drawn with once before the clock starts.
  productionWarmUp();
  const GLObjectsMade madeBefore = vornGLObjectsMade();
  timedemoSplit = TimedemoSplit{};
  const TimedemoSplit& timings = timedemoSplit;
  productionPartMark = timedemoMark;
  VornProgress progress;
  vornProgressStart(&progress, "timedemo", count);
  glFinish();
  double started = wallSeconds();
  for (int64_t i = 0; i < count; ++i) {
    stopIfInterrupted();
    renderGridFrame(first + i);
    finishFrame();
    vornProgressShow(&progress, i + 1);
  }
  glFinish();
  double seconds = wallSeconds() - started;
  productionPartMark = nullptr;
  std::printf("%lld frames, %.2f seconds: %.2f fps\n", static_cast<long long>(count), seconds,
              seconds > 0 ? count / seconds : 0.0);
  double n = count > 0 ? static_cast<double>(count) : 1.0;
  double rest = seconds - timings.scene - timings.layers;  // title, grain, swap, bookkeeping
  std::printf("per frame: scene %.2f ms (%.0f%%), layers+glow %.2f ms (%.0f%%), rest %.2f ms (%.0f%%)\n",
              1000 * timings.scene / n, seconds > 0 ? 100 * timings.scene / seconds : 0.0,
              1000 * timings.layers / n, seconds > 0 ? 100 * timings.layers / seconds : 0.0,
              1000 * rest / n, seconds > 0 ? 100 * rest / seconds : 0.0);
  std::printf("precalc: %.2f seconds\n", precalcSeconds);
  const GLObjectsMade made = vornGLObjectsMade();
  std::printf("made during the piece: %ld GL programs, %ld textures\n",
              made.programs - madeBefore.programs, made.textures - madeBefore.textures);
  std::fflush(stdout);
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

void offlineSessionOpen(int width, int height, float aspect) {
  OfflineRequest request;
  request.width = width;
  request.height = height;
  openOffscreen(request, aspect);
  startProduction(request);
}

void offlineRenderFrame(int64_t k, int fps, std::vector<uint8_t>* rgb) {
  if (fps != gridFps || firstParticleFrame == -2) useGrid(fps);
  renderGridFrame(k);
  readFrame(rgb);
  finishFrame();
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
  openOffscreen(request, aspect);
  catchInterrupts();  // after the display: SDL installs its own handlers when it starts
  startProduction(request);
  int status = 0;
  switch (request.mode) {
    case offlineFrame: status = runFrame(request); break;
    case offlineCapture: status = runCapture(request); break;
    case offlineContactSheet: status = runContactSheet(request); break;
    case offlineTimedemo: status = runTimedemo(request); break;
    case offlineJoin:
    case offlineNone: break;
  }
  vornMusicStop();
  platformCloseWindow();
  return status;
}

// ---- the capture's seams for split captures (capture/shards.cpp, capture/jobs.cpp) ---------

OfflineSourceResult (*offlineCaptureSource)(int64_t i, std::vector<uint8_t>* rgb,
                                           std::string* why) = nullptr;
bool offlineCaptureSourceStops = false;

void offlineSessionClose() {
  vornMusicStop();
  platformCloseWindow();
}

void offlineCaptureSessionOpen(const OfflineRequest& request, float aspect) {
  openOffscreen(request, aspect);
  catchInterrupts();  // after the display: SDL installs its own handlers when it starts
  startProduction(request);
}

void offlineJoinSessionOpen(int width, int height, float aspect, bool loop, int64_t startSample,
                            int64_t durationSamples) {
  // A join and the --jobs parent only hand frames to the encoder: no display, so no GL driver
  // to load (most of a join's start-up) and none needed on the machine that joins.
  setOfflineWindow(width, height, aspect);
  catchInterrupts();
  decodePartFor(startSample, durationSamples);
  loopMusic = loop ? 1 : 0;
  vornMusicSetOffline(1);
  vornMusicStart(vornDataPath("data/lumbrix.ogg"), 130.0f, loopMusic);
}

int offlineRunCapture(const OfflineRequest& request) { return runCapture(request); }

void offlineFrameRange(const OfflineRequest& request, int fps, int64_t* first, int64_t* count) {
  frameRange(request, fps, first, count);
}

void offlineWritePng(const std::string& path, const uint8_t* rgb, int width, int height) {
  writePng(path, rgb, width, height);
}

void offlineCatchInterrupts() { catchInterrupts(); }
int offlineInterruptSignal() { return signalReceived(); }
bool offlineInterrupted() { return interrupted(); }
void offlineEndInterrupted(const char* what) { endInterrupted("%s", what); }
void offlineMakeDirectories(const std::string& path) { makeDirectories(path); }
