// The off-screen session and its frame loop: see capture/session.h. Section index:
//   1. progress              (the clock; the bar or the log lines: shell/progress.h)
//   2. set-up                (offscreen display, precalc, the device-less song)
//   3. frames                (putting the generator and the clock where a full capture has them)
#include "capture/session.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
#include "shell/scratch.h"
#include "shell/shell.h"

namespace {

// ============================================================================================
// 1. progress
// ============================================================================================

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ============================================================================================
// 2. set-up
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
  vornCompositorInit();
  if (const char* note = vornCompositorPathNote()) std::fprintf(stderr, "vorn: %s\n", note);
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
// 3. frames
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

// For the modes whose output is written only at the end: nothing has been written yet.
void stopIfInterrupted() {
  if (interrupted()) offlineEndInterruptedf("nothing written");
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

}  // namespace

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

void offlineFrameRange(const OfflineRequest& request, int fps, int64_t* first, int64_t* count) {
  frameRange(request, fps, first, count);
}

void offlineCatchInterrupts() { catchInterrupts(); }
int offlineInterruptSignal() { return signalReceived(); }
bool offlineInterrupted() { return interrupted(); }
void offlineEndInterrupted(const char* what) { offlineEndInterruptedf("%s", what); }

void offlineEndInterruptedf(const char* format, ...) {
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

void offlineUseGrid(int fps) { useGrid(fps); }
void offlineRenderGridFrame(int64_t k) { renderGridFrame(k); }
void offlineReadFrame(std::vector<uint8_t>* rgb) { readFrame(rgb); }
void offlineFinishFrame() { finishFrame(); }
void offlineStopIfInterrupted() { stopIfInterrupted(); }
double offlineWallSeconds() { return wallSeconds(); }
double offlinePrecalcSeconds() { return precalcSeconds; }
int64_t offlineRunLength(const OfflineRequest& request) { return runLength(request); }
