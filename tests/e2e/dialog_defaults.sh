#!/usr/bin/env bash
# The setup dialog on a 640x480 screen (one mode: 640x480, so it is preselected): it shows its
# picture and controls, and Enter runs the production with the defaults: full screen 640x480
# with antialiasing.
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

xdotool key Return
display=$(wait_window '^VORN \(FSAA\)$' 180) || fail "no display titled \"VORN (FSAA)\" after Enter"
geometry=$(xdotool getwindowgeometry "$display" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 640x480 ] || fail "display is $geometry, expected 640x480"
xdotool search --onlyvisible --name '^VORN$' >/dev/null 2>&1 && fail "the dialog is still open"
quit_playing "$display" 600
echo "PASS"
