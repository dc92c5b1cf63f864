#!/usr/bin/env bash
# The 16:9 picture on screens and windows of every shape: each screen an Xvfb of one mode (so
# full screen plays at the desktop's own mode, whose pixels are square), each row of the table one
# run. Full screen takes the setup dialog's defaults (Enter: the desktop's mode, "4:3" or the
# entry nearest the shape, antialiasing where the display offers it); a window is opened with --no-dialog --windowed at
# its size. Once the song plays (the bright title at 1.5 patterns), the lit picture's bounding
# box must have the shape 16:9 within 2 %, be centred and touch two opposite edges
# (expect_picture_box), and be the box the picture's rectangle gives for that shape.
# Screenshots go to the test output.
set -uo pipefail

# screen   how                   picture box (top-left origin)
CASES=(
  "1024x768  full                1024x576+0+96"
  "1024x768  window=960x300      533x300+213+0"
  "1024x768  window=360x640      360x202+0+220"
  "1280x800  full                1280x720+0+41"
  "1280x720  full                1280x720+0+0"
  "2560x1080 full                1920x1080+320+0"
  "1080x1920 full                1080x607+0+657"
)

if [ -z "${VORN_SHAPE_SCREEN:-}" ]; then
  for screen in $(printf '%s\n' "${CASES[@]}" | awk '{ print $1 }' | uniq); do
    VORN_SHAPE_SCREEN=$screen bash "$0" "$@" || exit 1
  done
  echo "PASS"
  exit 0
fi

source "$(dirname "$0")/support/dialog_common.bash"
dialog_e2e_begin "${VORN_SHAPE_SCREEN}x24" "$@"
TEST_NAME="screen_shapes-$VORN_SHAPE_SCREEN"
export VORN_DEBUG_CLOCK=1

# shot_when_lit LABEL WINDOW SHOT: once the main loop has drawn three frames, a screenshot of the
# window (full screen: the whole screen) whose middle third is bright.
shot_when_lit() {
  local label=$1 window=$2 shot=$3 end=$((SECONDS + 600)) size
  until [ "$(grep -c '^vorn-clock ms=' "$LOG_PREFIX.stderr" 2>/dev/null)" -ge 3 ]; do
    kill -0 "$VPID" 2>/dev/null || fail "$label: vorn ended before the song played"
    [ $SECONDS -lt $end ] || fail "$label: the song did not play within 600 s"
    sleep 0.3
  done
  local tries=0
  while :; do
    import -window "$window" "$shot" || fail "$label: no screenshot"
    size=$(identify -format '%wx%h' "$shot")
    [ "$(region_max "$shot" "${size%x*}x$((${size#*x} / 3))+0+$((${size#*x} / 3))")" -gt 100 ] && break
    tries=$((tries + 1))
    [ $tries -lt 5 ] || fail "$label: the picture is black ($shot)"
    sleep 2
  done
}

for row in "${CASES[@]}"; do
  read -r screen how expected <<<"$row"
  [ "$screen" = "$VORN_SHAPE_SCREEN" ] || continue
  label=${how/=/-}
  shot="$OUT/$TEST_NAME-$label.png"
  if [ "$how" = full ]; then
    start_vorn "$label" --start 1.5p
    dialog=$(wait_dialog)
    xdotool key Return
    display=$(display_after "$dialog" "$FSAA_REGEX" 300) || fail "$label: no display after Run"
    shot_when_lit "$label" root "$shot"
    [ "$(identify -format '%wx%h' "$shot")" = "$screen" ] || fail "$label: the screen is not $screen"
  else
    size=${how#window=}
    start_vorn "$label" --no-dialog --windowed --mode "$size" --no-fsaa --start 1.5p
    display=$(wait_window '^VORN$' 300) || fail "$label: no window"
    shot_when_lit "$label" "$display" "$shot"
    [ "$(identify -format '%wx%h' "$shot")" = "$size" ] ||
      fail "$label: the window's client area is $(identify -format '%wx%h' "$shot"), not $size"
  fi
  box=$(expect_picture_box "$shot" "$label") || exit 1
  [ "$box" = "$expected" ] || fail "$label: the picture is $box, expected $expected ($shot)"
  quit_playing "$display" 120
  echo "$screen $how: the picture $box ($shot)"
done
