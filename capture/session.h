// The off-screen session and its frame loop, shared by the offline modes of capture/ (the
// frame in offline.cpp, the capture, the contact sheet, the timedemo, the split captures).
//
// A session opens the offscreen display, runs the precalc and opens the song without a device;
// a frame is then put where a full capture from position 0 has it (the generator, the spin
// table, the clock on the frame's sample), drawn, read back and finished as the main loop
// finishes one. Interrupts stop a run between two frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "capture/offline.h"

// ---- frames ----------------------------------------------------------------------------------
// Chooses the grid of fps frames per second that the frames below are counted on.
void offlineUseGrid(int fps);
// Puts the generator and the clock where a full capture has them before grid frame k and
// draws the frame.
void offlineRenderGridFrame(int64_t k);
// The whole window (the letterbox bars included), RGB, top row first.
void offlineReadFrame(std::vector<uint8_t>* rgb);
// Ends a frame as the main loop does: the GL error check, the scratch pool's balance (fatal
// when a frame kept memory), the swap.
void offlineFinishFrame();
// For the modes whose output is written only at the end: an interrupted run ends here, having
// written nothing.
void offlineStopIfInterrupted();
// Seconds on the steady clock, and those the session's precalc took.
double offlineWallSeconds();
double offlinePrecalcSeconds();

// ---- sessions ----------------------------------------------------------------------------------
// Offscreen display, interrupts and production (the precalc run): the session of every mode
// that renders, a worker of --jobs's included.
void offlineCaptureSessionOpen(const OfflineRequest& request, float aspect);
// Stops the song and closes the display of a session.
void offlineSessionClose();
// The song and the window's size for a join of the capture from startSample (durationSamples
// long; -1: to the end): no display, no precalc, nothing rendered.
void offlineJoinSessionOpen(int width, int height, float aspect, bool loop, int64_t startSample,
                            int64_t durationSamples);
// The frame range [first, first + count) of the grid of fps frames per second that --start and
// --duration cover (a start past the end is a usage error).
void offlineFrameRange(const OfflineRequest& request, int fps, int64_t* first, int64_t* count);
// Total samples a run may cover: the song, or twice the song when looping.
int64_t offlineRunLength(const OfflineRequest& request);
void offlineCatchInterrupts();
int offlineInterruptSignal();  // 0, or the signal that asked the run to stop
bool offlineInterrupted();     // the signal, or a quit event of the display
// Ends an interrupted run through the normal closing of the display, saying what was left;
// the status is 128 + the signal.
[[noreturn]] void offlineEndInterrupted(const char* what);
// The same with the text made from a printf format.
[[noreturn]] void offlineEndInterruptedf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
