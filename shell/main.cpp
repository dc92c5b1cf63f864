// Entry point: the command line, start-up, the main loop, shutdown.
#include "shell/options.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  vornParseOptions(argc, argv);
  vornInit();
  vornMainLoop();
  vornShutdown();
  return 0;
}
