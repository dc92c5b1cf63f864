// The setup dialog in a browser is the page itself (platform/web/index.html): its controls are
// HTML, and its Run starts the program with the choices on the command line (--no-dialog), so
// the shell's command-line code applies them as on the desktop. The program never opens a
// dialog window of its own here; asked to, it says so.
#include "platform/dialog_window.h"
#include "platform/platform.h"

PlatformDialogStatus platformDialogOpen(const char*) {
  platformSetError("in a browser the page is the setup dialog: start the program with --no-dialog");
  return dialogNoWindow;
}

void platformDialogWait(const PlatformDialogView&, PlatformDialogInput* input) {
  *input = PlatformDialogInput{false, dialogKeyEnter, dialogExitButton, -1};
}

void platformDialogDraw(const PlatformDialogView&) {}
int platformDialogTextFits(const PlatformDialogTextFit** texts) {
  *texts = nullptr;
  return 0;
}
void platformDialogControlRect(PlatformDialogControl, float rect[4]) {
  rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
}
void platformDialogSize(int* width, int* height) { *width = *height = 0; }
void platformDialogClose() {}
