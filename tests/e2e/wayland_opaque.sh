#!/usr/bin/env bash
# ctest-run-serial (alone: its compositors take X display numbers and a user's runtime folder while
# other tests start servers of their own)
# A Wayland window is opaque whatever its frame buffer holds: a compositor blends a window with
# what lies behind it wherever the picture's alpha is below 1, and the multisampled display (the
# default where the display offers 4 samples) has alpha bits. vorn plays in a window that sway
# tiles with a gap all round, so that the background shows beside it. At three moments the song
# is paused (the picture then stands still but for the grain) and the output is shot over two
# backgrounds of other colours in turn: inside the window no pixel may take on the background's
# hue (alpha 0.95 or more everywhere). A dozen screenshots in all; each must also show its
# background in the gap.
set -uo pipefail
source "$(dirname "$0")/support/wayland.bash"
need sway swaymsg grim wtype identify convert compare
wayland_e2e_begin "$@"

GAP=8
MOMENTS=3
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

# chroma A B: how far the shots A and B (the window's part) differ in hue. The film grain moves
# even while the song stands still, but grey: equal in all three channels. Seen through, the
# first background adds red and blue against green, the second green: the sum below moves by
# twice (1 - alpha) x 255. Every second pixel is looked at.
chroma() {
  convert "$1" -crop "$inner" +repage "$SESSION/a.png" &&
    convert "$2" -crop "$inner" +repage "$SESSION/b.png" &&
    convert "$SESSION/a.png" "$SESSION/b.png" -sample 50% \
      -fx 'abs((u.r-u.g)-(v.r-v.g))/2+abs((u.b-u.g)-(v.b-v.g))/2' \
      -format '%[fx:int(255*maxima+0.5)]' info:
}

# Four screenshots a moment, over the two backgrounds in turn. Some parts of the piece move with
# the sound even while it stands still, so one pair over different backgrounds may differ by
# what it shows; a window that lets the background through makes every such pair differ. The
# letterbox bars above and below the picture must stay exactly black in every screenshot.
bars=("$((320 - 2 * GAP))x16+$GAP+$((GAP + 4))" "$((320 - 2 * GAP))x16+$GAP+$((240 - GAP - 20))")
shots=0 brightest=0
for moment in $(seq 1 $MOMENTS); do
  for attempt in 1 2 3; do
    wtype -k Pause
    sleep 1  # the pause takes effect at the next frame
    for c in 0 1 2 3; do
      shot="$OUT/$TEST_NAME-$moment-$c.png"
      background "${COLOURS[$((c % 2))]}"
      grim "$shot" || fail "grim took no screenshot"
      for bar in "${bars[@]}"; do
        [ "$(region_max "$shot" "$bar")" = 0 ] ||
          fail "moment $moment: the letterbox bar $bar is not black over ${COLOURS[$((c % 2))]} ($shot)"
      done
    done
    wtype -k Pause
    through=255
    for c in 0 1 2; do
      pair=$(chroma "$OUT/$TEST_NAME-$moment-$c.png" "$OUT/$TEST_NAME-$moment-$((c + 1)).png") ||
        fail "moment $moment: no comparison"
      [ "$pair" -lt "$through" ] && through=$pair
    done
    [ "$through" -le 24 ] && break
    [ $attempt -lt 3 ] ||
      fail "moment $moment: the background shows through the window (by at least $through of 255: $OUT/$TEST_NAME-$moment-*.png)"
    sleep 0.5
  done
  shots=$((shots + 4))
  lit=$(region_max "$OUT/$TEST_NAME-$moment-0.png" "$inner")
  [ "$lit" -gt "$brightest" ] && brightest=$lit
  echo "moment $moment: the window the same over ${COLOURS[0]} and ${COLOURS[1]} (within $through; brightest $lit)"
  sleep 1.5
done
[ $shots -eq $((4 * MOMENTS)) ] || fail "$shots screenshots, expected $((4 * MOMENTS))"
# Black everywhere would pass the comparison for nothing.
[ "$brightest" -gt 100 ] || fail "the window stayed dark (brightest value $brightest)"
quit_playing 60 wtype -k Escape
echo "PASS"
