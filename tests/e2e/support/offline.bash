# Shared by the offline end-to-end scripts (sourced; then offline_setup NAME VORN BUILD_DIR):
#   vorn  the program, as an absolute path;
#   out   BUILD_DIR/test-output/NAME, emptied;
#   data  the --data arguments (VORN_DATA_DIR: the generated data/);
#   fail  reports and ends the script;
# no sound card, no display.
offline_setup() {
  vorn=$(readlink -f "$2")
  out=$3/test-output/$1
  rm -rf "$out" && mkdir -p "$out"
  data=(--data "$VORN_DATA_DIR")
  export SDL_AUDIODRIVER=dummy
  unset DISPLAY WAYLAND_DISPLAY || true
}

fail() { echo "FAIL: $*" >&2; exit 1; }
