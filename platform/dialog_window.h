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
  bool fullscr, loop, fsaa;
  PlatformDialogControl focus;
  PlatformDialogControl defaultButton;  // drawn with the heavy border; Enter presses it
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
// Destroys the GL context and the window; SDL video stays initialised for the display.
void platformDialogClose();
