// The setup dialog's window: a small SDL window of its own, drawn with Dear ImGui, that shows
// the dialog's picture and controls and reports what the viewer does with them. It knows
// nothing of what the controls mean: the shell keeps the state (shell/dialog.h) and hands a
// view of it to every frame.
#pragma once

// Controls in tab order (the order of the dialog template).
enum PlatformDialogControl {
  dialogModeList,
  dialogAspectList,
  dialogFullscrBox,
  dialogLoopBox,
  dialogExitButton,
  dialogRunButton,
  dialogFsaaBox,
  dialogGentleBox,  // "Fewer flashes", on a row of its own under the flash warning
  dialogControlCount
};

enum PlatformDialogKey {
  dialogKeyTab,
  dialogKeyBackTab,  // Shift+Tab
  dialogKeyUp,
  dialogKeyDown,
  dialogKeyHome,
  dialogKeyEnd,
  dialogKeySpace,
  dialogKeyEnter
};

// One thing the viewer did: a key, or a mouse click on a control (item: the list entry).
struct PlatformDialogInput {
  bool isKey;
  PlatformDialogKey key;
  PlatformDialogControl control;
  int item;
};

// What the window draws.
struct PlatformDialogView {
  const char* const* modeTexts;
  int modeCount;
  int modeSelected;  // -1: none
  const char* const* aspectTexts;
  int aspectCount;
  int aspectSelected;
  bool fullscr, loop, fsaa, gentle;
  PlatformDialogControl focus;
  PlatformDialogControl defaultButton;  // drawn with the heavy border; Enter presses it
  const char* note;  // one line below the controls (the window grows by it), or null
  // The flash warning, shown above "Fewer flashes" (wrapped to the dialog's width), or null.
  const char* warning;
};

enum PlatformDialogStatus {
  dialogOpened,
  dialogNoWindow,        // the window or its GL context could not be made (platformError())
  dialogNoControls,      // the ImGui back ends could not start
  dialogNoPicture,       // the embedded picture does not decode
  dialogPictureUnread,   // the picture's pixels could not be converted
  dialogPictureNotDrawn  // the picture could not be made into a texture
};

// Opens the dialog window, centred on display 0 and above other windows, with the caption
// `caption`. Video must be initialised. On failure nothing stays open.
PlatformDialogStatus platformDialogOpen(const char* caption);
// Draws the view, then waits for the viewer's next input. Close requests are ignored: only the
// dialog's own buttons and keys end it.
void platformDialogWait(const PlatformDialogView& view, PlatformDialogInput* input);
// Draws the view once without waiting (the first call sizes the window to its texts and shows
// it): for tests and screenshots.
void platformDialogDraw(const PlatformDialogView& view);

// The dialog's own layout, as the last frame drew it. Every control is sized from the texts it
// holds at the dialog's font: each text's width and the room its control left for it.
struct PlatformDialogTextFit {
  PlatformDialogControl control;  // the note counts as the FSAA box's, which it explains
  const char* text;
  float textWidth;  // ImGui::CalcTextSize
  float room;       // list: the content width beside the entry; check box: from the label's start
                    // to the control's right edge; button: inside its frame padding
};
int platformDialogTextFits(const PlatformDialogTextFit** texts);
// x, y, width, height in pixels of the window's client area (the caption bar included).
void platformDialogControlRect(PlatformDialogControl control, float rect[4]);
void platformDialogSize(int* width, int* height);  // the window's size in pixels

// Destroys the GL context and hides the window for good (it is kept until the process ends);
// SDL video stays initialised for the display.
void platformDialogClose();
