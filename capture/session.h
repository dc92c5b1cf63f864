// The off-screen session and its frame loop, shared by the offline modes of capture/ (the
// frame and the capture in offline.cpp, the contact sheet, the timedemo, the split captures).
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

// ---- the capture's seams for split captures (capture/shards.cpp, capture/jobs.cpp) ---------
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
// Offscreen display, interrupts and production (the precalc run) for rendering a capture's
// frames in a process of their own: a worker of --jobs.
void offlineCaptureSessionOpen(const OfflineRequest& request, float aspect);
// Stops the song and closes the display of a session.
void offlineSessionClose();
// The song and the window's size for a join of the capture from startSample (durationSamples
// long; -1: to the end): no display, no precalc, nothing rendered.
void offlineJoinSessionOpen(int width, int height, float aspect, bool loop, int64_t startSample,
                            int64_t durationSamples);
int offlineRunCapture(const OfflineRequest& request);
void offlineFrameRange(const OfflineRequest& request, int fps, int64_t* first, int64_t* count);
void offlineCatchInterrupts();
int offlineInterruptSignal();  // 0, or the signal that asked the run to stop
bool offlineInterrupted();     // the signal, or a quit event of the display
[[noreturn]] void offlineEndInterrupted(const char* what);
