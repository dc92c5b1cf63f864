#!/usr/bin/env bash
# A machine without a sound device (SDL_AUDIODRIVER names none that exists, so anything that
# opened one would fail):
#   fatal   without --no-sound: "Error initializing output device." and, on the next line,
#           how to play without sound; status 1
#   end     --no-sound --start near the end of a 6-second song: plays to the end and ends with
#           status 0; every clock reading lies on the platform's clock (the song moves exactly as
#           time does, within a frame), and by the test's own clock the song takes as long
#           as it lasts
#   loop    --no-sound --loop: the clock wraps to the start and plays on until Escape
# Args: path of vorn, build dir.
if [ -z "${VORN_E2E_XVFB:-}" ]; then
  export VORN_E2E_XVFB=1
  exec timeout -k 10 600 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 640x480x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/common.bash"
export SDL_AUDIODRIVER=nonexistent SDL_VIDEODRIVER=x11 VORN_DEBUG_CLOCK=1
"$BUILD/tests/make_testsong" "$WORK/song.ogg" 6 >/dev/null || fail "make_testsong failed"
make_data "$WORK/data" 1
cp "$WORK/song.ogg" "$WORK/data/lumbrix.ogg"
args=(--no-dialog --windowed --mode 320x240 --no-fsaa --data "$WORK/data")

# fatal: no box on the offscreen driver, so nothing waits for a key.
SDL_VIDEODRIVER=offscreen start_vorn fatal "${args[@]}"
wait_vorn 300
expect_status 1 "no sound device"
grep -A1 -xF "VORN: Error initializing output device." "$WORK/fatal.err" | tail -1 |
  grep -qxF "To play without sound, start vorn with --no-sound." ||
  fail "the fatal text is not followed by the line naming --no-sound"
echo "fatal: $(grep -A1 '^VORN: ' "$WORK/fatal.err" | tr '\n' ' ')"

# end: the readings as "ms us" pairs; the test's clock when the first one shows and at the end.
start_vorn end "${args[@]}" --no-sound --start 4.5
waited=0
until grep -q '^vorn-clock ms=' "$WORK/end.err"; do
  kill -0 "$VORN_PID" 2>/dev/null || fail "vorn ended before it played"
  [ $waited -lt 6000 ] || fail "the song did not start within 300 s"
  sleep 0.05
  waited=$((waited + 1))
done
first_seen=$(date +%s%N)
wait_vorn 60
ended=$(date +%s%N)
expect_status 0 "--no-sound to the end"
grep -q 'Error initializing' "$WORK/end.err" && fail "--no-sound opened a sound device"
readings=$(sed -n 's/^vorn-clock ms=\([0-9]*\) t=[0-9.]* us=\([0-9]*\)$/\1 \2/p' "$WORK/end.err")
count=$(echo "$readings" | wc -l)
[ "$count" -ge 5 ] || fail "only $count clock readings"
last=$(sed -n 's/^vorn-clock stop ms=//p' "$WORK/end.err")
[ "$last" = 6000 ] || fail "the song stopped at ${last:-?} ms, not at its end (6000 ms)"
# Song position less platform clock, per reading before the end (the position then stays at
# the end): constant to within a frame (1/60 s) means the song moves exactly as time does: no
# drift, no stall, no jump.
read -r first_ms spread < <(echo "$readings" | awk '
  NR == 1 { first = $1 } $1 < 6000 { d = $1 - $2 / 1000; if (n++ == 0 || d < lo) lo = d; if (d > hi || n == 1) hi = d }
  END { printf "%d %.3f\n", first, hi - lo }')
[ "$first_ms" -ge 4500 ] && [ "$first_ms" -lt 6000 ] || fail "the first reading is $first_ms ms, not from --start 4.5"
awk -v s="$spread" 'BEGIN { exit !(s <= 1000 / 60) }' ||
  fail "the song moved apart from the clock by $spread ms over the run"
# By the test's own clock the rest of the song takes its length (the first reading was seen up to
# a poll late, the end up to a last frame and the shutdown later).
took=$(( (ended - first_seen) / 1000000 ))
rest=$((6000 - first_ms))
[ "$took" -ge $((rest - 100)) ] && [ "$took" -le $((rest + 5000)) ] ||
  fail "the last $rest ms of the song took $took ms"
echo "end: $count readings from $first_ms ms to the end, within $spread ms of the clock; the rest of the song ($rest ms) took $took ms"

# loop: a reading near the end, then one near the start.
start_vorn loop "${args[@]}" --no-sound --loop --start 5.5
waited=0
until sed -n 's/^vorn-clock ms=\([0-9]*\).*/\1/p' "$WORK/loop.err" |
      awk '$1 >= 5500 { high = 1 } high && $1 < 1000 { found = 1 } END { exit !found }'; do
  kill -0 "$VORN_PID" 2>/dev/null || fail "the looping program ended by itself"
  [ $waited -lt 3000 ] || fail "no wrap within 300 s"
  sleep 0.1
  waited=$((waited + 1))
done
window=$(xdotool search --name '^VORN$' | head -1)
xdotool windowfocus --sync "$window" key Escape
wait_vorn 30
expect_status 0 "Escape while looping"
echo "loop: wrapped to the start, ended by Escape with status 0"
echo "PASS"
