#!/usr/bin/env bash
# A Wayland window is opaque whatever its frame buffer holds: a compositor blends a window with
# what lies behind it wherever the picture's alpha is below 1, and the multisampled display (the
# default where the display offers 4 samples) has alpha bits. vorn plays in a window that sway
# tiles with a gap all round, so that the background shows beside it. At several moments the
# song is paused (the picture then stands still but for the grain) and the output is shot over
# two backgrounds of other colours: inside the window no pixel may take on the background's hue
# (alpha 0.95 or more everywhere). A dozen screenshots in all; each pair must also show the
# background's change in the gap.
set -uo pipefail
source "$(dirname "$0")/support/wayland.bash"
need sway swaymsg grim wtype identify convert compare
wayland_e2e_begin "$@"

GAP=8
MOMENTS=6
COLOURS=('#ff00ff' '#00ff00')
sway_start 320 240 "${COLOURS[0]}"
swaymsg gaps outer all set $GAP >/dev/null && swaymsg gaps inner all set 0 >/dev/null ||
  fail "sway refused the gaps"

start_vorn window -- --no-dialog --windowed --mode 320x240 --start 1.5p
wait_frames 300
grep -q "no 4x antialiasing" "$LOG_PREFIX.stderr" &&
  echo "note: this display offers no 4x antialiasing: the window has no alpha bits"
inner="$((320 - 2 * GAP))x$((240 - 2 * GAP))+$GAP+$GAP"

# background COLOUR: sets the output's background and waits until the gap shows it.
background() {
  local colour=$1 end=$((SECONDS + 20)) seen
  swaymsg output HEADLESS-1 bg "$colour" solid_color >/dev/null || fail "sway refused $colour"
  while :; do
    grim "$SESSION/probe.png" || fail "grim took no screenshot"
    seen=$(convert "$SESSION/probe.png" -format '#%[hex:p{1,1}]' info: | tr 'A-F' 'a-f')
    [ "${seen:0:7}" = "$colour" ] && return
    [ $SECONDS -lt $end ] || fail "the background did not become $colour (the gap shows $seen)"
    sleep 0.2
  done
}

shots=0 brightest=0
for moment in $(seq 1 $MOMENTS); do
  wtype -k Pause
  # The pause takes effect at the next frame; a frame or two later the picture stands still.
  sleep 1
  for c in 0 1; do
    background "${COLOURS[$c]}"
    shot="$OUT/$TEST_NAME-$moment-$c.png"
    grim "$shot" || fail "grim took no screenshot"
    shots=$((shots + 1))
  done
  a="$OUT/$TEST_NAME-$moment-0.png" b="$OUT/$TEST_NAME-$moment-1.png"
  convert "$a" -crop "$inner" +repage "$SESSION/a.png" && convert "$b" -crop "$inner" +repage \
    "$SESSION/b.png" || fail "moment $moment: the screenshots cannot be cut"
  # The film grain moves even while the song stands still, but grey: equal in all three
  # channels. Seen through, the first background adds red and blue against green, the second
  # green: the sum below moves by twice (1 - alpha) x 255. Every second pixel is looked at.
  through=$(convert "$SESSION/a.png" "$SESSION/b.png" -sample 50% \
    -fx 'abs((u.r-u.g)-(v.r-v.g))/2+abs((u.b-u.g)-(v.b-v.g))/2' \
    -format '%[fx:int(255*maxima+0.5)]' info:) || fail "moment $moment: no comparison"
  [ "$through" -le 24 ] ||
    fail "moment $moment: the background shows through the window (by up to $through of 255: $a, $b)"
  lit=$(region_max "$a" "$inner")
  [ "$lit" -gt "$brightest" ] && brightest=$lit
  echo "moment $moment: the window the same over ${COLOURS[0]} and ${COLOURS[1]} (within $through; brightest $lit)"
  wtype -k Pause
  sleep 1.5
done
[ $shots -eq $((2 * MOMENTS)) ] || fail "$shots screenshots, expected $((2 * MOMENTS))"
# Black everywhere would pass the comparison for nothing.
[ "$brightest" -gt 100 ] || fail "the window stayed dark (brightest value $brightest)"
quit_playing 60 wtype -k Escape
echo "PASS"
