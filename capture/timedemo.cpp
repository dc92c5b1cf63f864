// The timedemo: see capture/timedemo.h.
#include "capture/timedemo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/session.h"
#include "engine/render/compositor.h"
#include "platform/gl.h"
#include "production/production.h"
#include "shell/progress.h"

namespace {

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

// Waits until the GL has drawn everything asked of it: glFinish. A browser's WebGL finish
// returns as soon as the work is on its way to the browser's GPU process, so a page's split
// puts nearly every millisecond in the rest. With VORN_TIMEDEMO_READBACK set (the page's
// ?readback) a pixel is read back instead, which does wait for the drawing; it also keeps the
// browser from overlapping two frames' work (SwiftShader: about a tenth fewer frames), so the
// page's fps figure is taken without it.
void waitForGl() {
  static const bool readBack = [] {
    const char* value = std::getenv("VORN_TIMEDEMO_READBACK");
    return value && *value && std::strcmp(value, "0") != 0;
  }();
  if (readBack) {
    unsigned char pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  } else {
    glFinish();
  }
}

void timedemoMark(ProductionPart part) {
  // Only at the split's own boundaries: waiting for the GL stalls the work it would overlap.
  if (part != partShell && part != partLayers && part != partOverlays && part != partCount) return;
  if (part != partShell) waitForGl();  // the frame before ended with a wait
  const double now = offlineWallSeconds();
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

}  // namespace

int offlineRunTimedemo(const OfflineRequest& request) {
  const int fps = request.fps > 0 ? request.fps : 10;
  offlineUseGrid(fps);
  int64_t first = 0, count = 0;
  offlineFrameRange(request, fps, &first, &count);
  // As live play does, every program is built and drawn with once before the clock starts.
  productionWarmUp();
  const GLObjectsMade madeBefore = vornGLObjectsMade();
  timedemoSplit = TimedemoSplit{};
  const TimedemoSplit& timings = timedemoSplit;
  productionPartMark = timedemoMark;
  VornProgress progress;
  vornProgressStart(&progress, "timedemo", count);
  waitForGl();
  double started = offlineWallSeconds();
  for (int64_t i = 0; i < count; ++i) {
    offlineStopIfInterrupted();
    offlineRenderGridFrame(first + i);
    offlineFinishFrame();
    vornProgressShow(&progress, i + 1);
  }
  waitForGl();
  double seconds = offlineWallSeconds() - started;
  productionPartMark = nullptr;
  std::printf("%lld frames, %.2f seconds: %.2f fps\n", static_cast<long long>(count), seconds,
              seconds > 0 ? count / seconds : 0.0);
  double n = count > 0 ? static_cast<double>(count) : 1.0;
  double rest = seconds - timings.scene - timings.layers;  // title, grain, swap, bookkeeping
  std::printf("per frame: scene %.2f ms (%.0f%%), layers+glow %.2f ms (%.0f%%), rest %.2f ms (%.0f%%)\n",
              1000 * timings.scene / n, seconds > 0 ? 100 * timings.scene / seconds : 0.0,
              1000 * timings.layers / n, seconds > 0 ? 100 * timings.layers / seconds : 0.0,
              1000 * rest / n, seconds > 0 ? 100 * rest / seconds : 0.0);
  std::printf("precalc: %.2f seconds\n", offlinePrecalcSeconds());
  const GLObjectsMade made = vornGLObjectsMade();
  std::printf("made during the piece: %ld GL programs, %ld textures\n",
              made.programs - madeBefore.programs, made.textures - madeBefore.textures);
  std::fflush(stdout);
  return 0;
}
