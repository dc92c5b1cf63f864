#include "shell/display.h"

#include "platform/platform.h"
#include "shell/shell.h"

void vornCloseDisplay() {
  platformCloseWindow();
  platformShowCursor(true);
}

void vornSwap() { platformSwap(); }
