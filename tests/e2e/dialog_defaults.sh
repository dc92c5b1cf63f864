#!/usr/bin/env bash
# The setup dialog on a 640x480 screen (one mode: 640x480, so it is preselected): it shows its
# picture and controls, and Enter runs the production with the defaults: full screen 640x480,
# with antialiasing where the display offers it. Where it does not, FSAA starts unticked with a
# note under the controls, and ticking it anyway ends in the fatal text; where it does, the
# viewer's untick gives the plain display.
source "$(dirname "$0")/support/dialog_common.bash"
dialog_e2e_begin 640x480x24 "$@"

start_vorn enter
dialog=$(wait_dialog)
shot="$OUT/dialog.png"
import -window root "$shot" || fail "no screenshot"
echo "dialog screenshot: $shot"

# The picture is drawn 1:1, centred, 2 pixels below our 18-pixel caption: it must be the BMP's
# pixels.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
convert "$shot" -crop "${WIDTH}x252+$X+$Y" +repage "$OUT/dialog-window.png"
convert "$shot" -crop "320x160+$((X + (WIDTH - 320) / 2))+$((Y + 20))" +repage "$OUT/dialog-picture.png"
differing=$(compare -metric AE "$OUT/dialog-picture.png" "$VORN_SOURCE_DIR/resources/dialog.bmp" null: 2>&1)
[ "${differing%% *}" = 0 ] || fail "the dialog's picture differs from resources/dialog.bmp in $differing pixels"
# Controls below it: list frames, text and ticks are drawn (not a blank area).
[ "$(region_max "$shot" "${WIDTH}x60+$X+$((Y + 185))")" -gt 150 ] || fail "nothing drawn below the picture"

# The flash warning right under the template's area, before anything plays.
[ "$(region_max "$shot" "${WIDTH}x12+$X+$((Y + 254))")" -gt 150 ] ||
  fail "no flash warning drawn under the controls"
# The note's line at the bottom, under "Fewer flashes": lit where the display lacks
# antialiasing.
if [ "$DISPLAY_FSAA" = 0 ]; then
  [ "$(region_max "$shot" "${WIDTH}x14+$X+$((Y + HEIGHT - 16))")" -gt 150 ] ||
    fail "no note drawn under the controls"
fi

xdotool key Return
display=$(display_after "$dialog" "$FSAA_REGEX") || fail "no display titled \"$FSAA_TITLE\" after Enter"
geometry=$(xdotool getwindowgeometry "$display" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 640x480 ] || fail "display is $geometry, expected 640x480"
[ "$(xdotool search --onlyvisible --name '^VORN' 2>/dev/null | wc -l)" = 1 ] ||
  fail "more than the display is open"
quit_playing "$display" 600
grep -qF "$NO_FSAA_LINE" "$LOG_PREFIX.stderr" && fail "the dialog's run wrote the command line's note"

# The viewer toggles FSAA (Tab five times from the mode list reaches it, Space toggles, Enter
# runs). Ticked on a display without antialiasing: the fatal text, then status 1 once its box is
# dismissed. Unticked where the display has it: the plain display, which needs no more watching.
start_vorn toggled
dialog=$(wait_dialog)
xdotool key Tab Tab Tab Tab Tab space Return
if [ "$DISPLAY_FSAA" = 1 ]; then
  display_after "$dialog" '^VORN$' >/dev/null || fail "no display after FSAA was unticked"
  sleep 2  # a multisampled display would replace the first one right after it opens
  xdotool search --onlyvisible --name '^VORN \(FSAA\)$' >/dev/null 2>&1 &&
    fail "a multisampled display although FSAA was unticked"
  dialog_e2e_cleanup
  echo "unticked by the viewer: the plain display"
else
  end=$((SECONDS + 120))
  until grep -qxF "VORN: $NO_FSAA_FATAL" "$LOG_PREFIX.stderr"; do
    kill -0 "$VPID" 2>/dev/null || fail "vorn ended without the fatal text"
    [ $SECONDS -lt $end ] || fail "no fatal text after FSAA was ticked"
    sleep 0.2
  done
  # (SDL titles its boxes in UTF-8 only, which this xdotool does not search: xwininfo finds it.)
  box=$(xwininfo -root -tree | grep -F '"VORN": ' | awk '{ print $1; exit }')
  [ -n "$box" ] || fail "no message box"
  xdotool windowfocus --sync "$box" key Return
  wait_exit 30
  [ "$STATUS" = 1 ] || fail "status $STATUS after the fatal error, expected 1"
  echo "ticked by the viewer: the fatal text, status 1"
fi
echo "PASS"
