#!/usr/bin/env bash
# vorn.exe under Wine in a window: titled "VORN (FSAA)" by default where the display offers 4x
# antialiasing (else "VORN" and one line on stderr saying why) and "VORN" with --no-fsaa as on
# Linux, it draws the letterboxed picture, Escape ends it with status 0; --fsaa on a display
# without antialiasing, and a missing data file, are fatal errors shown in a box captioned
# "VORN" (and on stderr), and end with status 1.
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
title_case fsaa "$FSAA_TITLE"
said=$(vorn_lines fsaa | grep -cxF "$NO_FSAA_LINE")
[ "$said" = $((1 - DISPLAY_FSAA)) ] || fail "the line that FSAA is off: $said times"
title_case plain "VORN" --no-fsaa

# --fsaa: antialiasing asked for outright. Where the display has it, the multisampled display
# opens (seen before the loading ends); where not, the fatal text, whose box Return dismisses.
start_vorn insist "${args[@]}" --fsaa
if [ "$DISPLAY_FSAA" = 1 ]; then
  wait_window "VORN (FSAA)" 120 >/dev/null
  kill -KILL -- "-$VPID"
  wait "$VPID" 2>/dev/null
  VPID=""
else
  end=$((SECONDS + 120))
  until vorn_lines insist | grep -qxF "VORN: $NO_FSAA_FATAL"; do
    kill -0 "$VPID" 2>/dev/null || fail "--fsaa: vorn.exe ended without the fatal text"
    [ $SECONDS -lt $end ] || fail "--fsaa: no fatal text within 120 s"
    sleep 0.3
  done
  box=$(wait_window VORN 60)
  press "$box" Return
  wait_exit 30
  [ "$STATUS" -eq 1 ] || fail "--fsaa: status $STATUS after the fatal error, expected 1"
  echo "insist: --fsaa on a display without antialiasing: the fatal text, status 1"
fi

# A missing data file: the text on stderr and in a box captioned "VORN"; Return dismisses it and
# the status is 1.
mkdir -p "$WORK/broken"
for f in "$WORK/data"/*; do [ "$(basename "$f")" = magflow.jpg ] || ln -s "$(readlink -f "$f")" "$WORK/broken/"; done
start_vorn fatal --no-dialog --windowed --mode 320x240 --data "$WORK/broken"
display=$(wait_window "$FSAA_TITLE" 120)
end=$((SECONDS + 300))
until vorn_lines fatal | grep -q '^VORN: '; do
  kill -0 "$VPID" 2>/dev/null || break
  [ $SECONDS -lt $end ] || fail "no fatal error within 300 s"
  sleep 0.3
done
vorn_lines fatal | grep -q "^VORN: error opening file: $WORK/broken/magflow.jpg\$" ||
  fail "stderr does not name the missing file: $(vorn_lines fatal | grep '^VORN: ')"
box=$(message_box "$display" 60)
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
