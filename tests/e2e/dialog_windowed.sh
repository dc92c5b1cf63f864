#!/usr/bin/env bash
# Unticking "Fullscreen" gives a window of the mode's size. A window has square pixels, so the
# 16:9 picture keeps its shape in it whatever the aspect list says: letterboxed (black rows above
# and below) in a 1024x768 window with "4:3" and with "16:9" chosen before the box was unticked.
source "$(dirname "$0")/support/dialog_common.bash"
dialog_e2e_begin 1024x768x24 "$@"

# run_windowed LABEL ASPECT_DOWNS: Down selects 1024x768 in the mode list; Tab, the aspect list
# (Down ASPECT_DOWNS times); Tab, "Fullscreen": untick; Enter: Run. Leaves the screenshot of a
# playing frame in $shot.
run_windowed() {
  local label=$1 downs=$2 keys=(Down Tab) i
  for ((i = 0; i < downs; ++i)); do keys+=(Down); done
  keys+=(Tab space Return)
  local dialog
  start_vorn "$label"
  dialog=$(wait_dialog)
  xdotool key "${keys[@]}"
  display=$(display_after "$dialog" "$FSAA_REGEX") || fail "no display after Run ($label)"
  geometry=$(xdotool getwindowgeometry "$display" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = 1024x768 ] || fail "window is $geometry, expected 1024x768 ($label)"
  # Loading shows only the bar across the middle; rows 100-105 (inside even the letterboxed
  # picture, away from the bar) light up once the production plays: its film grain covers the
  # whole picture area.
  shot="$OUT/dialog-windowed-$label.png"
  local end=$((SECONDS + 600))
  while :; do
    [ $SECONDS -lt $end ] || fail "the production never showed a picture ($label)"
    kill -0 "$VPID" 2>/dev/null || fail "vorn ended before it played ($label)"
    import -window root "$shot"
    [ "$(region_max "$shot" 1024x6+0+100)" -gt 12 ] && break
    sleep 2
  done
  import -window "$display" "$shot.window.png" || fail "no screenshot of the window ($label)"
  box=$(expect_picture_box "$shot.window.png" "$label") || exit 1
  [ "$box" = 1024x576+0+96 ] || fail "$label: the picture is $box, expected 1024x576+0+96"
  echo "$label: $shot.window.png (the picture $box)"
  quit_playing "$display" 120
}

run_windowed 4x3 0
run_windowed 16x9 2
echo "PASS"
