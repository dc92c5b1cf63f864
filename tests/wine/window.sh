#!/usr/bin/env bash
# vorn.exe under Wine in a window: titled "VORN (FSAA)" by default and "VORN" with --no-fsaa as
# on Linux, it draws the letterboxed picture, Escape ends it with status 0; a missing data file
# is a fatal error shown in a box captioned "VORN" (and on stderr), and ends with status 1.
source "$(dirname "$0")/common.bash"
wine_begin 1024x768x24 "$@"

short_data "$WORK/data" 60
# From 1.5 patterns on: the title is up, bright, so that a drawn picture is told from a dark one.
args=(--no-dialog --windowed --mode 320x240 --start 1.5p --data "$WORK/data")

# title_case LABEL TITLE ARGS...: the display's title, its client size, the 16:9 picture
# letterboxed in the 4:3 window once the song plays, and Escape.
title_case() {
  local label=$1 title=$2
  shift 2
  VORN_DEBUG_CLOCK=1 start_vorn "$label" "${args[@]}" "$@"
  local win
  win=$(wait_window "$title" 120)
  wait_clock "$label" 11500 300
  [ "$(xwininfo -root -children | grep -c '"VORN')" = 1 ] ||
    fail "$label: more than one VORN window: $(xwininfo -root -children | grep '"VORN')"
  local shot="$OUT/$label.png"
  import -window "$win" "$shot" || fail "$label: no screenshot"
  [ "$(identify -format %wx%h "$shot")" = 320x240 ] ||
    fail "$label: client area $(identify -format %wx%h "$shot"), expected 320x240"
  local box middle
  middle=$(region_max "$shot" 320x150+0+45)
  [ "$middle" -gt 100 ] || fail "$label: the picture is black"
  box=$(expect_picture_box "$shot" "$label") || exit 1
  [ "$box" = 320x180+0+30 ] || fail "$label: the picture is $box, expected 320x180+0+30"
  press "$win" Escape
  wait_exit 30
  [ "$STATUS" -eq 0 ] || fail "$label: status $STATUS after Escape, expected 0"
  echo "$label: \"$title\", 320x240, the picture $box, Escape -> 0 ($shot)"
}
title_case fsaa "VORN (FSAA)"
title_case plain "VORN" --no-fsaa

# A missing data file: the text on stderr and in a box captioned "VORN"; Return dismisses it and
# the status is 1.
mkdir -p "$WORK/broken"
for f in "$WORK/data"/*; do [ "$(basename "$f")" = magflow.jpg ] || ln -s "$(readlink -f "$f")" "$WORK/broken/"; done
start_vorn fatal --no-dialog --windowed --mode 320x240 --data "$WORK/broken"
end=$((SECONDS + 300))
until vorn_lines fatal | grep -q '^VORN: '; do
  kill -0 "$VPID" 2>/dev/null || break
  [ $SECONDS -lt $end ] || fail "no fatal error within 300 s"
  sleep 0.3
done
vorn_lines fatal | grep -q "^VORN: error opening file: $WORK/broken/magflow.jpg\$" ||
  fail "stderr does not name the missing file: $(vorn_lines fatal | grep '^VORN: ')"
box=$(wait_window VORN 60)
sleep 0.5
import -window root "$OUT/fatal-box.png" || fail "no screenshot"
eval "$(xdotool getwindowgeometry --shell "$box")"
convert "$OUT/fatal-box.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$OUT/fatal-box.png"
[ "$WIDTH" -lt 1000 ] && [ "$HEIGHT" -lt 700 ] || fail "the box is ${WIDTH}x$HEIGHT: not a message box"
press "$box" Return
wait_exit 30
[ "$STATUS" -eq 1 ] || fail "fatal error: status $STATUS, expected 1"
echo "fatal: box \"VORN\" ($OUT/fatal-box.png), stderr names the file, status 1"
echo "PASS"
