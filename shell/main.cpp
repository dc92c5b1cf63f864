// Entry point: the command line, start-up, the main loop, shutdown; or an offline rendering.
#include "capture/offline.h"
#include "shell/options.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  vornParseOptions(argc, argv);
  if (vornOfflineRequested(vornOptions)) return vornOfflineMain(vornOfflineRequestFrom(vornOptions));
  vornInit();
  vornMainLoop();
  vornShutdown();
  return 0;
}
