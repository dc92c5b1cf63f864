#!/usr/bin/env bash
# The song keys in a real window: Page Down / Page Up / Home seek to whole patterns, Pause freezes
# the clock and resumes it from the frozen position; with a sound device (SDL's dummy driver) and
# without one (--no-sound, on the system clock), alike. The clock is read from the
# VORN_DEBUG_CLOCK lines on stderr. Args: path of vorn, build dir.
set -euo pipefail
vorn=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/data"
if [ -d "${VORN_DATA_DIR:-}" ]; then
  for f in "$VORN_DATA_DIR"/*; do
    case $f in *.ogg) ;; *) [ -f "$f" ] && ln -s "$f" "$tmp/data/" ;; esac
  done
fi
"$build/tests/make_testsong" "$tmp/data/lumbrix.ogg" 30  # four patterns at 130 BPM

cat > "$tmp/run.sh" <<'INNER'
set -uo pipefail
vorn=$1; tmp=$2; output=$3
log=$tmp/keys-$output.err
fail() { echo "FAIL ($output): $*" >&2; [ -n "${pid:-}" ] && kill -KILL -- -$pid 2>/dev/null; exit 1; }
seeks() { grep -o 'vorn-clock seek t=[-0-9.]*' "$log" | cut -d= -f2 | tr '\n' ' '; }
lastMs() { grep -o 'vorn-clock ms=[0-9]*' "$log" | tail -1 | cut -d= -f2; }

if [ "$output" = dummy ]; then
  SDL_AUDIODRIVER=dummy VORN_DEBUG_CLOCK=1 setsid "$vorn" --no-dialog --windowed --mode 320x240 \
    --data "$tmp/data" 2> "$log" &
else
  # No device there to open: anything but the silent clock would fail to start.
  SDL_AUDIODRIVER=nonexistent VORN_DEBUG_CLOCK=1 setsid "$vorn" --no-dialog --windowed \
    --mode 320x240 --no-sound --data "$tmp/data" 2> "$log" &
fi
pid=$!
for _ in $(seq 1 3000); do
  sleep 0.1
  kill -0 $pid 2>/dev/null || fail "the program ended early: $(tail -3 "$log")"
  ms=$(lastMs); [ "${ms:-0}" -ge 500 ] && break
done
[ "${ms:-0}" -ge 500 ] || fail "the clock never ran"
window=$(xdotool search --name '^VORN' | head -1)
[ -n "$window" ] || fail "no window"
xdotool windowfocus --sync "$window" 2>/dev/null || true
key() { xdotool key "$1"; sleep 0.6; }

# Page Down twice (0.x -> 1 -> 2), Page Up (2.x -> 1), Home (-> 0).
key Next; key Next; key Prior; key Home
got=$(seeks)
[ "$got" = "1.000000 2.000000 1.000000 0.000000 " ] || fail "seeks were: $got"
# The first reading after the Home seek: at most a frame or two of playing past 0.
ms=$(awk '/vorn-clock seek t=0.000000/ { home = 1; next } home && /vorn-clock ms=/ {
            sub(/.*ms=/, ""); print $1; exit }' "$log")
[ -n "$ms" ] && [ "$ms" -lt 500 ] || fail "after Home the clock reads ${ms:-nothing} ms"
echo "$output: seeks: $got(clock $ms ms after Home)"

# Pause: the clock stays frozen for a second while frames go on, then resumes from there.
sleep 1
key Pause
sleep 1
frozen=$(grep -o 'vorn-clock paused t=[0-9.]*' "$log" | cut -d= -f2 | sort -u)
[ "$(echo "$frozen" | wc -l)" -eq 1 ] && [ -n "$frozen" ] || fail "paused readings: $frozen"
reads=$(grep -c 'vorn-clock paused' "$log")
[ "$reads" -ge 3 ] || fail "only $reads frozen readings"
before=$(grep -c 'vorn-clock ms=' "$log")
key Pause
after=$(grep -o 'vorn-clock ms=[0-9]*' "$log" | tail -n +$((before + 1)) | head -1 | cut -d= -f2)
frozenMs=$(awk -v t="$frozen" 'BEGIN { printf "%d", t * 16 / 130 * 60000 }')
delta=$((after - frozenMs))
[ $delta -ge -2 ] && [ $delta -le 900 ] || fail "resumed at $after ms, frozen at $frozenMs ms"
echo "$output: pause: $reads frozen readings at t=$frozen ($frozenMs ms), resumed at $after ms"

xdotool key Escape
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "Escape did not end the program"
wait $pid || fail "status $?"
INNER

for output in dummy silent; do
  timeout -s KILL 420 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" bash "$tmp/run.sh" "$vorn" "$tmp" "$output"
done
