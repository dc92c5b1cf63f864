#!/usr/bin/env bash
# Unticking "Fullscreen" gives a window of the mode's size, and the aspect chosen reaches the
# viewport: with "4:3" the 16:9 picture is letterboxed (black rows above and below), with
# "16:9" it fills the whole height.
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
  top=$(region_max "$shot" 1024x90+0+0)
  bottom=$(region_max "$shot" 1024x90+0+678)
  echo "$label: $shot (brightest of the top rows $top, of the bottom rows $bottom)"
  quit_playing "$display" 120
}

run_windowed 4x3 0
[ "$top" -le 2 ] && [ "$bottom" -le 2 ] || fail "4:3 is not letterboxed: top $top, bottom $bottom"
run_windowed 16x9 2
[ "$top" -gt 12 ] && [ "$bottom" -gt 12 ] || fail "16:9 does not fill the height: top $top, bottom $bottom"
echo "PASS"
