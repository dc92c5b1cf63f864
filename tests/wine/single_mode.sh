#!/usr/bin/env bash
# vorn.exe under Wine on screens of one mode only, larger than 1024x768, one Xvfb per row of the
# table (as tests/e2e/single_mode.sh on Linux): 16:9 and 21:9. On each:
#   dialog    the setup dialog preselects the mode; Enter plays full screen at that size
#   mode      --no-dialog --mode WxH plays full screen at that size
#   desktop   --no-dialog alone plays at the desktop's mode, and one stderr line says so
# The desktop's own mode has square pixels: the lit picture is 16:9, centred and as large as fits
# (the whole 1920x1080 screen, 1920x1080 between bars on 2560x1080). Escape ends each with status
# 0. A row whose mode Wine does not offer (the usage error of an unlisted --mode names the modes
# it has) fails.
set -uo pipefail
SCREENS=${VORN_SINGLE_MODE_SCREENS:-"1920x1080 2560x1080"}
if [ -z "${VORN_SINGLE_SCREEN:-}" ]; then
  for screen in $SCREENS; do
    VORN_SINGLE_SCREEN=$screen VORN_WINE_RUN_NAME="single_mode-$screen" bash "$0" "$@" || exit 1
  done
  echo "PASS"
  exit 0
fi

source "$(dirname "$0")/common.bash"
wine_begin "${VORN_SINGLE_SCREEN}x24" "$@"
SIZE=$VORN_SINGLE_SCREEN
WIDTH_WANTED=${SIZE%x*}
HEIGHT_WANTED=${SIZE#*x}
short_data "$WORK/data" 60
RUN_DIR=$WORK

# The modes Wine offers here: an unlisted mode's usage error names them (status 2, no precalc).
run_vorn modes 120 --no-dialog --mode 16x16 --data "$WORK/data"
[ "$STATUS" -eq 2 ] || fail "an unlisted mode: status $STATUS, expected 2"
vorn_lines modes | grep -q "modes are: .*\b${SIZE}\b" ||
  fail "$SIZE: Wine does not offer the screen's mode: $(vorn_lines modes | head -1)"

# play_case LABEL TITLE [DIALOG]: the display (after the dialog's window, if given) is full
# screen at the screen's size and draws the picture once the song plays; Escape ends it with
# status 0.
play_case() {
  local label=$1 title=$2 display geometry shot middle box tries=0
  if [ -n "${3:-}" ]; then
    display=$(display_after "$3" "$title" 300)
  else
    display=$(wait_window "$title" 300)
  fi
  wait_clock "$label" 11500 600
  geometry=$(xdotool getwindowgeometry "$display" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = "$SIZE" ] || fail "$label: the display is $geometry, expected $SIZE"
  shot="$OUT/$label.png"
  while :; do
    import -window root "$shot" || fail "$label: no screenshot"
    middle=$(region_max "$shot" "${WIDTH_WANTED}x$((HEIGHT_WANTED / 3))+0+$((HEIGHT_WANTED / 3))")
    [ "$middle" -gt 100 ] && break
    tries=$((tries + 1))
    [ $tries -lt 5 ] || fail "$label: the picture is black ($shot)"
    sleep 2
  done
  box=$(expect_picture_box "$shot" "$label") || exit 1
  press "$display" Escape
  wait_exit 60
  [ "$STATUS" -eq 0 ] || fail "$label: status $STATUS after Escape, expected 0"
  vorn_lines "$label" | grep -q '^VORN: ' && fail "$label: an error or warning on stderr"
  echo "$SIZE $label: \"$title\" full screen $geometry, the picture $box ($shot), Escape -> 0"
}

VORN_DEBUG_CLOCK=1 start_vorn dialog --start 1.5p --data "$WORK/data"
dialog=$(wait_window VORN 120)
sleep 1  # the first paint
import -window root "$OUT/dialog-shown.png" || fail "dialog: no screenshot"
press "$dialog" Return
play_case dialog "$FSAA_TITLE" "$dialog"

VORN_DEBUG_CLOCK=1 start_vorn mode --no-dialog --mode "$SIZE" --no-fsaa --start 1.5p --data "$WORK/data"
play_case mode VORN

VORN_DEBUG_CLOCK=1 start_vorn desktop --no-dialog --no-fsaa --start 1.5p --data "$WORK/data"
play_case desktop VORN
vorn_lines desktop | grep -qx "vorn: full screen at $SIZE, the desktop's mode (the display has no 640x480 mode)" ||
  fail "desktop: no stderr line naming the desktop's mode: $(vorn_lines desktop | grep -v vorn-clock | head -3)"
