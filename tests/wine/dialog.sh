#!/usr/bin/env bash
# vorn.exe under Wine on a 640x480 screen (one display mode, so the dialog preselects it): the
# setup dialog shows with its picture, Enter runs the production full screen in a display titled
# "VORN (FSAA)" as on Linux (where the display offers no 4x antialiasing: FSAA unticked, a note
# under the controls, the display "VORN"), and Escape ends it with status 0.
source "$(dirname "$0")/common.bash"
wine_begin 640x480x24 "$@"

VORN_DEBUG_CLOCK=1 start_vorn enter
dialog=$(wait_window VORN 120)
sleep 1  # the first paint
shot="$OUT/dialog.png"
import -window root "$shot" || fail "no screenshot"
echo "dialog screenshot: $shot"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
echo "dialog window: ${WIDTH}x${HEIGHT} at $X,$Y"
convert "$shot" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$OUT/dialog-window.png"

# The generated picture is shown 1:1 somewhere in the dialog: find the place of its top-left
# 48x48 corner, then compare the whole picture there.
picture="$VORN_SOURCE_DIR/resources/dialog.bmp"
convert "$picture" -crop 48x48+0+0 +repage "$WORK/corner.png"
at=$(compare -metric AE -subimage-search "$OUT/dialog-window.png" "$WORK/corner.png" null: 2>&1 |
  sed -n 's/.*@ \([0-9]*\),\([0-9]*\).*/\1 \2/p')
[ -n "$at" ] || fail "the dialog's picture was not found in the dialog window"
read -r px py <<<"$at"
convert "$OUT/dialog-window.png" -crop "320x160+$px+$py" +repage "$OUT/dialog-picture.png"
differing=$(compare -metric AE "$OUT/dialog-picture.png" "$picture" null: 2>&1)
[ "${differing%% *}" = 0 ] ||
  fail "the dialog's picture differs from resources/dialog.bmp in $differing pixels (at $px,$py)"
echo "dialog picture at $px,$py: identical to resources/dialog.bmp"
# Controls below the picture: drawn, not a blank area of one colour.
below=$((py + 160 + 4))
[ $below -lt "$HEIGHT" ] || fail "nothing below the picture"
colours=$(convert "$OUT/dialog-window.png" -crop "${WIDTH}x$((HEIGHT - below))+0+$below" +repage \
  -format '%k' info:)
[ "$colours" -gt 2 ] || fail "the area below the picture is blank ($colours colours)"

# The note: a line in dark amber (160, 64, 0) under the controls, only where the display lacks
# antialiasing. Counted in its colour below the picture, where nothing else has it.
note=$(convert "$OUT/dialog-window.png" -crop "${WIDTH}x$((HEIGHT - below))+0+$below" +repage \
  -fuzz 12% -fill black +opaque 'rgb(160,64,0)' -fill white -opaque 'rgb(160,64,0)' \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
if [ "$DISPLAY_FSAA" = 1 ]; then
  [ "$note" = 0 ] || fail "a note under the controls on a display with antialiasing ($note pixels)"
else
  [ "$note" -ge 40 ] || fail "no note under the controls ($note pixels of its colour)"
fi
echo "the note's colour below the picture: $note pixels"

press "$dialog" Return
display=$(display_after "$dialog" "$FSAA_TITLE" 300)
[ "$(xwininfo -root -children | grep -c '"VORN')" = 1 ] || fail "the dialog is still open beside the display"
geometry=$(xdotool getwindowgeometry "$display" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 640x480 ] || fail "display is $geometry, expected 640x480 (full screen)"

# Once the song has reached the title (1.5 patterns; keys are not read while it loads), a
# screenshot of the running production, then Escape.
wait_clock enter 11000 600
import -window root "$OUT/running.png" || fail "no screenshot"
[ "$(region_max "$OUT/running.png" 640x480+0+0)" -gt 100 ] || fail "the running display is black"
press "$display" Escape
wait_exit 30
[ "$STATUS" -eq 0 ] || fail "vorn.exe ended with status $STATUS after Escape"
grep -q '^VORN: ' "$OUT/enter.stderr" && fail "an error or warning on stderr"
echo "running screenshot: $OUT/running.png"
echo "PASS"
