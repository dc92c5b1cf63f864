#!/usr/bin/env bash
# The end of the song ends the program (status 0); with --loop it plays on until Escape.
# Uses a short generated song; the clock is read from the VORN_DEBUG_CLOCK lines on stderr.
# Args: path of vorn, build dir.
set -euo pipefail
vorn=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Data: the generated images if the data folder has them, and our own 3-second song.
mkdir -p "$tmp/data"
if [ -d "${VORN_DATA_DIR:-}" ]; then
  for f in "$VORN_DATA_DIR"/*; do
    case $f in *.ogg) ;; *) [ -f "$f" ] && ln -s "$f" "$tmp/data/" ;; esac
  done
fi
"$build/tests/make_testsong" "$tmp/data/lumbrix.ogg" 3

# 0. Start-up failures of the music are fatal (status 1) with their text on stderr. The offscreen
#    video driver shows no message box, so nothing waits for a key.
fatal() {  # expected-text, then environment assignments
  local expected=$1; shift
  set +e
  env SDL_VIDEODRIVER=offscreen "$@" timeout -s KILL 400 "$vorn" --no-dialog --windowed \
    --mode 320x240 --data "$tmp/bad" 2> "$tmp/fatal.err"
  local status=$?
  set -e
  [ $status -eq 1 ] || { echo "FAIL: status $status, expected 1 ($expected)" >&2; exit 1; }
  grep -qF "$expected" "$tmp/fatal.err" || { echo "FAIL: no '$expected' in:" >&2; cat "$tmp/fatal.err" >&2; exit 1; }
  echo "fatal: $expected"
}
mkdir -p "$tmp/bad"
for f in "$tmp"/data/*; do ln -s "$f" "$tmp/bad/"; done
fatal "Error initializing output device." SDL_AUDIODRIVER=nonexistent
rm "$tmp/bad/lumbrix.ogg"
head -c 5000 "$tmp/data/lumbrix.ogg" > "$tmp/bad/lumbrix.ogg"
fatal "Error loading file: $tmp/bad/lumbrix.ogg" SDL_AUDIODRIVER=dummy

cat > "$tmp/run.sh" <<'INNER'
set -uo pipefail
vorn=$1; tmp=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. Disk driver at full speed: the whole song goes through the device callback, then the
#    program ends by itself with status 0.
SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 SDL_DISKAUDIOFILE="$tmp/out.raw" VORN_DEBUG_CLOCK=1 \
  timeout -s KILL 400 "$vorn" --no-dialog --windowed --mode 320x240 --data "$tmp/data" \
  2> "$tmp/disk.err"
status=$?
[ $status -eq 0 ] || { tail -5 "$tmp/disk.err" >&2; fail "disk run ended with status $status"; }
bytes=$(stat -c %s "$tmp/out.raw")
[ "$bytes" -ge $((3 * 44100 * 4)) ] || fail "only $bytes bytes reached the disk driver"
last=$(grep -o 'vorn-clock [a-z]* *ms=[0-9]*' "$tmp/disk.err" | tail -1 | cut -d= -f2)
[ "${last:-0}" -ge 2900 ] || fail "the last clock reading was ${last:-none} ms, not the end"
echo "disk: ended with status 0 after $bytes bytes, last clock ${last} ms"

# 2. Real-time pace (dummy driver): ends at the song's end, about 3 s after playback starts.
start=$(date +%s%N)
SDL_AUDIODRIVER=dummy VORN_DEBUG_CLOCK=1 timeout -s KILL 400 "$vorn" --no-dialog --windowed \
  --mode 320x240 --data "$tmp/data" 2> "$tmp/dummy.err"
status=$?
[ $status -eq 0 ] || fail "dummy run ended with status $status"
last=$(grep -o 'vorn-clock [a-z]* *ms=[0-9]*' "$tmp/dummy.err" | tail -1 | cut -d= -f2)
[ "${last:-0}" -ge 2950 ] && [ "${last:-0}" -le 3000 ] || fail "last clock ${last:-none} ms"
echo "dummy: ended with status 0, last clock ${last} ms"

# 3. --loop: the clock wraps to 0 and the program keeps running until Escape.
SDL_AUDIODRIVER=dummy VORN_DEBUG_CLOCK=1 setsid "$vorn" --no-dialog --windowed --mode 320x240 --loop \
  --data "$tmp/data" 2> "$tmp/loop.err" &
pid=$!
wrapped=0
for _ in $(seq 1 3000); do
  sleep 0.1
  kill -0 $pid 2>/dev/null || fail "the looping program ended by itself"
  # A wrap: a reading of 2900 ms or more followed later by one under 500 ms.
  if grep -o 'vorn-clock [a-z]* *ms=[0-9]*' "$tmp/loop.err" | cut -d= -f2 |
       awk '$1 >= 2900 { high = 1 } high && $1 < 500 { found = 1 } END { exit !found }'; then
    wrapped=1
    break
  fi
done
[ $wrapped -eq 1 ] || { kill -KILL -- -$pid; fail "no wrap seen"; }
window=$(xdotool search --name '^VORN' | head -1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill -KILL -- -$pid; fail "Escape did not end the looping program"; fi
wait $pid
status=$?
[ $status -eq 0 ] || fail "loop run ended with status $status"
echo "loop: wrapped, ended by Escape with status 0"
INNER

timeout -s KILL 850 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" bash "$tmp/run.sh" "$vorn" "$tmp"
