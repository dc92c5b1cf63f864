// The setup dialog: display mode, screen aspect, full screen, music looping and antialiasing,
// chosen before anything else opens.
//
// The logic is kept apart from the window (platform/dialog_window.h) as pure functions over a
// DialogState, so that the mode filter, the entry texts, the preselection, the keyboard and the
// results can be checked without a display.
#pragma once
#include <vector>

#include "platform/dialog_window.h"
#include "platform/platform.h"
#include "shell/modes.h"

struct DialogEntry {
  char text[256];  // entry texts are cut at 255 characters, never written past
  int data;        // mode list: the mode number; aspect list: 0 (4:3), 1 (16:10), 2 (16:9)
  int width = 0, height = 0;  // mode list: the mode's size
  bool scaled = false;        // mode list: PlatformMode::scaled
};

struct DialogState {
  std::vector<DialogEntry> modes;
  int modeSelected = -1;  // -1: nothing selected
  std::vector<DialogEntry> aspects;
  int aspectSelected = -1;
  int fullscrTicked = 0, loopTicked = 0, fsaaTicked = 0;
  int gentleTicked = 0;  // "Fewer flashes": starts as fewerFlashes (--gentle)
  PlatformDialogControl focus = dialogModeList;
  int desktopWidth = 0, desktopHeight = 0;  // 0: unknown
  bool fullscreenSquare = false;            // platformFullscreenSquarePixels()
  const char* note = nullptr;  // a line below the controls, or none
};

// The choices "Run" hands on.
struct DialogResult {
  int fullscreen, loopMusic, fsaaEnabled, displayMode;
  int fewerFlashes;
  float displayAspect, viewFraction;
};

enum DialogOutcome { dialogGoesOn, dialogEndsRun, dialogEndsExit };


// The aspect entry (its item data: 0 "4:3", 1 "16:10", 2 "16:9") nearest the shape of width x
// height.
int vornNearestAspect(int width, int height);
// Whether the choice as it stands shows square pixels, so that the picture takes the window's
// own shape whatever the aspect entry says: a window, full screen at the desktop's own size, or
// full screen where every size keeps its shape (fullscreenSquare).
bool vornDialogSquarePixels(const DialogState& state);

// Fills the lists from the display's modes, in enumeration order, and sets the ticks and the
// selections as the dialog starts (the mode: vornStartingMode; the aspect "4:3", or the entry
// nearest the mode's shape where that shows square pixels). Returns null, or the text of the
// fatal error to report. fullscreenSquare: platformFullscreenSquarePixels().
const char* vornDialogInit(DialogState* state, const PlatformMode* modes, int modeCount,
                           const char* displayName, const PlatformMode* desktop,
                           bool fullscreenSquare = false);
// The display has no 4-sample format: FSAA starts unticked and the note says why. Ticking it
// anyway is the viewer's own wish, which the display then refuses with its fatal error.
void vornDialogWithoutMultisample(DialogState* state);
// The note's text (the line on stderr when the command line's default meets such a display:
// vornNoMultisampleLine).
extern const char* const vornNoMultisampleNote;
// The warning every dialog shows before the piece, and the label of the box that answers it.
extern const char* const vornFlashWarning;
extern const char* const vornFewerFlashesLabel;
// What "Run" hands on. Returns null, or the text of the fatal error to report.
const char* vornDialogResult(const DialogState& state, DialogResult* result);
// A key or a click applied to the state. A change of mode or of "Fullscr" that leaves a
// square-pixel choice moves the aspect selection to the entry nearest the mode's shape, so that
// the dialog shows what the picture will be fitted to.
DialogOutcome vornDialogInput(DialogState* state, const PlatformDialogInput& input);
// The button Enter presses: "Run", or "Exit" while it has the focus.
PlatformDialogControl vornDialogDefaultButton(const DialogState& state);

// Runs the dialog. On "Run" writes fullscreen, loopMusic, fsaaEnabled, fewerFlashes, displayMode,
// displayAspect and viewFraction and returns 1; on "Exit" returns 0 and writes nothing.
// The dialog's window is closed when it returns. Failures are fatal.
int vornSetupDialog();
