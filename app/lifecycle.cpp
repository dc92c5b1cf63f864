// Start-up, the main loop, one frame and shutdown.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/lifecycle.h"
#include "engine/render/compositor.h"
#include "engine/render/loadingbar.h"
#include "engine/render/renderstate.h"
#include "engine/render/vecmath.h"
#include "engine/textures/texture.h"
#include "music/songclock.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "production/production.h"
#include "shell/capabilities.h"
#include "shell/dialog.h"
#include "shell/display.h"
#include "shell/errors.h"
#include "shell/keys.h"
#include "shell/options.h"
#include "shell/shell.h"

// The two spare textures, held for the life of the process like every asset so that a leak
// checker sees them as owned. (volatile: stores never read would be optimised away.)
static Texture* volatile spareTextures[2];

// What the GL had been given when the piece began, and the frames drawn since: with
// VORN_DEBUG_GL_OBJECTS set, the end says what the piece made (nothing, after the warm-up).
static GLObjectsMade madeBeforeThePiece;
static long framesDrawn = 0;

void vornSetup() {
  windowWidth = 640;
  windowHeight = 480;
  fullscreen = 1;
  if (vornOptions.noDialog) {
    vornApplyCommandLineChoices();
  } else if (vornSetupDialog() != 1) {
    std::exit(0);  // "Exit": nothing has been opened yet, so there is nothing to close
  }

  if (!vornOpenDisplay(fullscreen, 16, "VORN", 0, 0))
    vornFatal("Error occured while creating a window!");
  vornSetRenderTextureSize();

  vornCheckExtensions();  // may replace the display by the multisampled one
  // How frames are composed is decided on the display that stays.
  vornCompositorInit();
  if (const char* note = vornCompositorPathNote()) std::fprintf(stderr, "vorn: %s\n", note);
  vornCheckVisual();
  vornApplyVsyncChoice(!vornOptions.noVsync);  // on the display that stays

  // Two spare transparent textures: nothing draws with them, but each is a loading step, so
  // the bar already counts 2 when the precalc begins.
  for (int i = 0; i < 2; ++i)
    spareTextures[i] = vornSolidTexture(128, 128, 0, 0, 0, 0, vornVec3(1, 1, 1), 0);
}

void vornInit() {
  loadingStepsInAll = loadingBarSteps + productionWarmUpFrames();
  vornSetup();
  productionPrecalc();
  productionWarmUp();  // the last loading steps: no program is built in the middle of the piece
  madeBeforeThePiece = vornGLObjectsMade();
  // A page got here while its dialog still showed: Run's choices that need no other precalc.
  const int chosen = platformAwaitPlay();
  if (chosen >= 0) {
    loopMusic = (chosen & platformPlayLoop) ? 1 : 0;
    fewerFlashes = (chosen & platformPlayGentle) ? 1 : 0;
  }
  vornResetState();
  vornSwap();  // one black frame while the viewer settles
  // Two seconds of it, the song's decoding within them.
  const uint32_t pauseFrom = platformTicks();
  vornMusicPrepare(vornDataPath("data/lumbrix.ogg"));
  const uint32_t decoding = platformTicks() - pauseFrom;
  platformSleep(decoding < 2000 ? 2000 - decoding : 0);
  ++playbackStarted;
  if (vornOptions.startGiven)
    vornSetStartPosition(vornOptions.start.value, vornOptions.start.patterns ? 1 : 0);
  vornMusicSetSilent(vornOptions.noSound ? 1 : 0);
  vornMusicStart(vornDataPath("data/lumbrix.ogg"), 130.0f, loopMusic);
}

void vornFrame() {
  productionFollowPicture();  // the display may have changed size since the last frame
  productionFrame();
  vornSwap();
  vornCheckGlError();
  ++framesDrawn;
}

void vornShutdown() {
  const char* report = std::getenv("VORN_DEBUG_GL_OBJECTS");
  if (report && *report && std::strcmp(report, "0") != 0) {
    const GLObjectsMade made = vornGLObjectsMade();
    std::fprintf(stderr, "vorn-gl-objects made during the piece: %ld GL programs, %ld textures in %ld frames\n",
                 made.programs - madeBeforeThePiece.programs,
                 made.textures - madeBeforeThePiece.textures, framesDrawn);
  }
  vornMusicStop();
  vornCloseDisplay();
}

// One event or one frame per turn, events first; the quit counter is tested before each.
void vornMainLoop() {
  PlatformEvent event;
  while (quitRequests == 0) {
    if (platformPollEvent(&event)) {
      if (event.type == eventQuit) ++quitRequests;
      vornHandleEvent(event);
    } else {
      vornFrame();
    }
  }
}
