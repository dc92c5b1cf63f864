// Entry point: the command line, start-up, the main loop, shutdown; or an offline rendering.
#include <cstdlib>

#include "app/lifecycle.h"
#include "capture/offline.h"
#include "shell/options.h"
#include "shell/shell.h"

// Every way out goes through exit(), never a return from main(): in the browser build main() has
// handed the page its turn at every frame (it returned to the browser and was resumed), and
// only exit() then tells the page that the program has ended, and with which status.
int main(int argc, char** argv) {
  vornParseOptions(argc, argv);
  if (vornOfflineRequested(vornOptions)) std::exit(vornOfflineMain(vornOfflineRequestFrom(vornOptions)));
  vornInit();
  vornMainLoop();
  vornShutdown();
  std::exit(0);
}
