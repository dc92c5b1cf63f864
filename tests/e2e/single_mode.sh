#!/usr/bin/env bash
# Displays with one mode only, larger than 1024x768 (what virtual machines, remote desktops,
# Xvfb and many flat screens offer), one Xvfb screen per row of the table. On each:
#   dialog    the setup dialog lists the mode and has it preselected; Enter plays full screen
#             at that size (with antialiasing where the display offers it, the dialog's
#             default)
#   mode      --no-dialog --mode WxH plays full screen at that size
#   desktop   --no-dialog alone plays at the desktop's mode, and one stderr line says so
# Each run is ended with Escape once the song plays, and must end with status 0.
# A screenshot of the running production on every screen goes to the test output.
set -uo pipefail
SCREENS=${VORN_SINGLE_MODE_SCREENS:-"1920x1080 2560x1440"}

if [ -z "${VORN_SINGLE_SCREEN:-}" ]; then
  for screen in $SCREENS; do
    VORN_SINGLE_SCREEN=$screen bash "$0" "$@" || exit 1
  done
  echo "PASS"
  exit 0
fi

source "$(dirname "$0")/support/dialog_common.bash"
dialog_e2e_begin "${VORN_SINGLE_SCREEN}x24" "$@"
SIZE=$VORN_SINGLE_SCREEN
TEST_NAME="single_mode-$SIZE"
WIDTH_WANTED=${SIZE%x*}
HEIGHT_WANTED=${SIZE#*x}
# The title at 1.5 patterns is bright and cheap to draw; the clock's debug lines tell when the
# song plays (keys are read from then on).
START=1.5p

# wait_playing LABEL SECONDS: until the main loop has drawn three frames (the clock is read once
# a frame): the song plays, keys are read, and a frame has reached the screen.
wait_playing() {
  local limit=$2
  local end=$((SECONDS + limit))
  until [ "$(grep -c '^vorn-clock ms=' "$LOG_PREFIX.stderr" 2>/dev/null)" -ge 3 ]; do
    kill -0 "$VPID" 2>/dev/null || fail "$1: vorn ended before the song played"
    [ $SECONDS -lt $end ] || fail "$1: the song did not play within $limit s"
    sleep 0.3
  done
}

# play_case LABEL TITLE-REGEX [DIALOG]: the display that shows (after the dialog's window, if
# given) is full screen at the screen's size, draws the picture (screenshot), and Escape ends
# it with status 0.
play_case() {
  local label=$1 title=$2 display geometry shot
  if [ -n "${3:-}" ]; then
    display=$(display_after "$3" "$title" 300) || fail "$label: no display titled \"$title\""
  else
    display=$(wait_window "$title" 300) || fail "$label: no display titled \"$title\""
  fi
  wait_playing "$label" 600
  geometry=$(xdotool getwindowgeometry "$display" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = "$SIZE" ] || fail "$label: the display is $geometry, expected $SIZE"
  shot="$OUT/$TEST_NAME-$label.png"
  # A bright title in the middle; the desktop's own mode has square pixels, so the 16:9 picture
  # takes its shape: on these 16:9 screens all of it.
  local middle box tries=0
  while :; do
    import -window root "$shot" || fail "$label: no screenshot"
    [ "$(identify -format %wx%h "$shot")" = "$SIZE" ] || fail "$label: the screen is not $SIZE"
    middle=$(region_max "$shot" "${WIDTH_WANTED}x$((HEIGHT_WANTED / 3))+0+$((HEIGHT_WANTED / 3))")
    [ "$middle" -gt 100 ] && break
    tries=$((tries + 1))
    [ $tries -lt 5 ] || fail "$label: the picture is black ($shot)"
    sleep 2
  done
  box=$(expect_picture_box "$shot" "$label") || exit 1
  [ "$box" = "$SIZE+0+0" ] || fail "$label: the picture is $box, not the whole $SIZE screen"
  quit_playing "$display" 120
  echo "$SIZE $label: full screen $geometry, drawn over $box ($shot), Escape -> 0"
}

export VORN_DEBUG_CLOCK=1

# 1. The dialog: its one entry names the mode and is preselected (Enter with nothing chosen
# would end with "Error 7678").
start_vorn dialog --start $START
dialog=$(wait_dialog)
import -window root "$OUT/$TEST_NAME-dialog-shown.png" || fail "dialog: no screenshot"
xdotool key Return
play_case dialog "$FSAA_REGEX" "$dialog"
grep -q '^VORN: ' "$LOG_PREFIX.stderr" && fail "dialog: an error or warning on stderr"

# 2. --no-dialog --mode WxH: the display's one mode is accepted.
start_vorn mode --no-dialog --mode "$SIZE" --no-fsaa --start $START
play_case mode '^VORN$'

# 3. --no-dialog alone: no 640x480 mode here, so the desktop's; one line says so.
start_vorn desktop --no-dialog --no-fsaa --start $START
play_case desktop '^VORN$'
grep -qx "vorn: full screen at $SIZE, the desktop's mode (the display has no 640x480 mode)" \
  "$LOG_PREFIX.stderr" || fail "desktop: no stderr line naming the desktop's mode"
