# Shared by the setup dialog's end-to-end tests (sourced, not run by ctest).
#
# Each test re-runs itself under its own Xvfb screen, starts vorn with no options in its own
# process group (SDL catches SIGTERM and a fatal error's box would wait for a click), drives it
# with xdotool and bounds every wait.
#   dialog_e2e_begin SCREEN "$@"   re-exec under xvfb-run with -screen 0 SCREEN
set -uo pipefail

dialog_e2e_begin() {
  local screen=$1
  shift
  if [ -z "${VORN_E2E_INNER:-}" ]; then
    export VORN_E2E_INNER=1
    # A random first display number and no server resets: other Xvfb servers started at the same
    # time must not race us for a display, and the dialog's window closing must not reset ours.
    exec timeout -k 10 840 xvfb-run -a -n $((RANDOM % 500 + 100)) \
      -s "-screen 0 $screen -noreset" bash "$0" "$@"
  fi
  VORN=$(readlink -f "$1")
  BUILD=$(readlink -f "$2")
  TEST_NAME=$(basename "$0" .sh)
  OUT="$BUILD/test-output/e2e"
  mkdir -p "$OUT"
  export SDL_AUDIODRIVER=dummy
  : "${VORN_SOURCE_DIR:=$(readlink -f "$(dirname "$0")/../..")}"
  # vorn is started without options, so it reads ./data: run it where data/ is (the build
  # generates it; a run that goes past the dialog fails without it, as it should).
  DATA_DIR="${VORN_DATA_DIR:-$VORN_SOURCE_DIR/data}"
  RUN_DIR=$(dirname "$(readlink -f "$DATA_DIR")")
  VPID=""
  trap dialog_e2e_cleanup EXIT
  source "$(dirname "${BASH_SOURCE[0]}")/antialias.bash"
  display_antialias "$BUILD"
  # The display's title with the dialog's defaults, as a search pattern.
  if [ "$DISPLAY_FSAA" = 1 ]; then FSAA_REGEX='^VORN \(FSAA\)$'; else FSAA_REGEX='^VORN$'; fi
}

dialog_e2e_cleanup() {
  if [ -n "$VPID" ] && kill -0 "$VPID" 2>/dev/null; then
    kill -KILL -- "-$VPID" 2>/dev/null
    wait "$VPID" 2>/dev/null
  fi
  VPID=""
}

fail() {
  echo "FAIL ($TEST_NAME): $*" >&2
  if [ -n "${LOG_PREFIX:-}" ]; then
    echo "--- stderr of vorn:" >&2
    tail -20 "$LOG_PREFIX.stderr" >&2
  fi
  xwininfo -root -tree 2>/dev/null | grep -i vorn >&2
  exit 1
}

# start_vorn LABEL [args...]: vorn in its own process group, output to $OUT/TEST-LABEL.std*.
start_vorn() {
  local label=$1
  shift
  LOG_PREFIX="$OUT/$TEST_NAME-$label"
  (cd "$RUN_DIR" && exec setsid "$VORN" "$@" >"$LOG_PREFIX.stdout" 2>"$LOG_PREFIX.stderr") &
  VPID=$!
}

# wait_window REGEX SECONDS: prints the id of the first visible window whose name matches.
wait_window() {
  local regex=$1 limit=$2 id
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    id=$(xdotool search --onlyvisible --name "$regex" 2>/dev/null | head -1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$VPID" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# The setup dialog: its window is the one named "VORN" of the dialog's size.
wait_dialog() {
  local id size
  id=$(wait_window '^VORN$' 60) || fail "the setup dialog did not show"
  size=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
  # The template's 324x252, widened to the texts of the mode list and the controls, then the
  # flash warning (one or two lines) and the "Fewer flashes" row under it; on a display without
  # 4x antialiasing one line taller, for the note that says why FSAA is off.
  local width=${size%x*} height=${size#*x}
  if [ "$DISPLAY_FSAA" = 1 ]; then
    [ "$height" -ge 288 ] && [ "$height" -le 316 ] && [ "$width" -ge 324 ] 2>/dev/null ||
      fail "dialog window is $size, expected 288 to 316 high and at least 324 wide"
  else
    [ "$height" -gt 300 ] && [ "$height" -le 344 ] && [ "$width" -ge 324 ] 2>/dev/null ||
      fail "dialog window is $size, expected a note's line taller than 300 and at least 324 wide"
  fi
  sleep 0.5  # the first frames
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  echo "$id"
}

# display_after DIALOG REGEX [SECONDS]: prints the id of the display that follows the dialog
# once the dialog's window is gone (without antialiasing the display has the dialog's title).
display_after() {
  local end=$((SECONDS + 60))
  while xdotool search --onlyvisible --name '^VORN$' 2>/dev/null | grep -qx "$1"; do
    [ $SECONDS -lt $end ] || fail "the dialog is still open"
    sleep 0.2
  done
  wait_window "$2" "${3:-180}"
}

# wait_exit SECONDS: waits for vorn to end; sets STATUS.
wait_exit() {
  local limit=$1
  local end=$((SECONDS + limit))
  while kill -0 "$VPID" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "vorn did not end within $limit s"
    sleep 0.2
  done
  wait "$VPID"
  STATUS=$?
  VPID=""
}

# quit_playing WINDOW SECONDS: Escape quits once the production plays (keys are not read while it
# loads), so press it until vorn ends; expects status 0.
quit_playing() {
  local id=$1 limit=$2
  local end=$((SECONDS + limit))
  while kill -0 "$VPID" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "vorn did not end on Escape within $limit s"
    xdotool windowfocus "$id" key Escape 2>/dev/null
    sleep 2
  done
  wait "$VPID"
  STATUS=$?
  VPID=""
  [ "$STATUS" -eq 0 ] || fail "vorn ended with status $STATUS after Escape"
}

# region_max FILE WxH+X+Y: the brightest channel value (0..255) in a region of a picture.
region_max() {
  convert "$1" -crop "$2" +repage -format '%[fx:int(255*maxima)]' info:
}

# The lit picture's box in a screenshot (expect_picture_box).
source "$(dirname "${BASH_SOURCE[0]}")/picture_box.bash"
