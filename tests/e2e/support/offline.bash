# Shared by the offline end-to-end scripts (sourced; then offline_setup NAME VORN BUILD_DIR):
#   vorn  the program, as an absolute path;
#   out   BUILD_DIR/test-output/NAME, emptied;
#   data  the --data arguments (VORN_DATA_DIR: the generated data/);
#   fail  reports and ends the script;
# no sound card, no display; TMPDIR a folder of the run's own ($out/tmp), so that the temporary
# songs of its captures (temp_songs) are its own, whatever runs beside it.
offline_setup() {
  vorn=$(readlink -f "$2")
  out=$3/test-output/$1
  rm -rf "$out" && mkdir -p "$out"
  data=(--data "$VORN_DATA_DIR")
  export SDL_AUDIODRIVER=dummy
  unset DISPLAY WAYLAND_DISPLAY || true
  private_tmpdir "$out/tmp"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# private_tmpdir DIR: TMPDIR for this script and what it runs.
private_tmpdir() {
  mkdir -p "$1"
  TMPDIR=$(readlink -f "$1")
  export TMPDIR
}

# temp_songs: the captures' temporary songs in this run's TMPDIR, one a line, sorted.
temp_songs() { find "$TMPDIR" -maxdepth 1 -name 'vorn-capture-*' 2>/dev/null | sort; }
