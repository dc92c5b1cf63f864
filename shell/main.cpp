// Entry point: start-up, the main loop, shutdown.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "vorn: the program lifecycle is not built yet\n");
  return 1;
}
