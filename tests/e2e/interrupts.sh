#!/usr/bin/env bash
# Interrupts: Ctrl+C (SIGINT) and SIGTERM end the program promptly through its normal ending.
#   interrupts.sh VORN BUILD_DIR        (VORN_DATA_DIR: the generated data/)
# A capture stops between two frames with status 128 + the signal (130 for Ctrl+C) and one
# "VORN: interrupted: " line saying what it left: a video finished with the frames made so far
# (or removed), or the frames of a folder; never a broken file without a word, never status 0.
# A live run ends through the normal shutdown (the display closed, the mode restored), as on
# Escape; with a fatal error's box up it ends at once. Every wait is bounded.
set -uo pipefail

if [ -z "${VORN_E2E_INNER:-}" ]; then
  export VORN_E2E_INNER=1
  exec timeout -k 10 600 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
    bash "$0" "$@"
fi

VORN=$(readlink -f "$1")
BUILD=$(readlink -f "$2")
: "${VORN_SOURCE_DIR:=$(readlink -f "$(dirname "$0")/../..")}"
DATA="${VORN_DATA_DIR:-$VORN_SOURCE_DIR/data}"
OUT="$BUILD/test-output/e2e/interrupts"
rm -rf "$OUT"
mkdir -p "$OUT"
export SDL_AUDIODRIVER=dummy
source "$VORN_SOURCE_DIR/tests/e2e/support/offline.bash"  # private_tmpdir, temp_songs
private_tmpdir "$OUT/tmp"
# Job control: every background job gets its own process group, as a shell gives a command, so a
# signal can go to the whole group the way a terminal's Ctrl+C does.
set -m
VPID=""
trap '[ -n "$VPID" ] && kill -KILL -- "-$VPID" 2>/dev/null' EXIT

FAILURES=0
fail() {
  echo "FAIL [$CASE]: $*"
  tr '\r' '\n' <"$OUT/$CASE.err" | tail -5 | sed 's/^/    /'
  FAILURES=$((FAILURES + 1))
}

start() {  # start CASE ARGS...
  CASE=$1
  shift
  "$VORN" "$@" >"$OUT/$CASE.out" 2>"$OUT/$CASE.err" &
  VPID=$!
}

# wait_for TEXT SECONDS: until TEXT shows on vorn's stderr.
wait_for() {
  local end=$((SECONDS + $2))
  until grep -q "$1" "$OUT/$CASE.err" 2>/dev/null; do
    kill -0 "$VPID" 2>/dev/null || return 1
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# signal_and_wait SIGNAL TARGET LIMIT: sends the signal (to the process, or to its group when
# TARGET is "group"), then waits at most LIMIT seconds; sets STATUS and TOOK (ms).
signal_and_wait() {
  local signal=$1 target=$2 limit=$3
  local start_ms
  start_ms=$(date +%s%3N)
  if [ "$target" = group ]; then kill "-$signal" -- "-$VPID"; else kill "-$signal" "$VPID"; fi
  local end=$((SECONDS + limit))
  while kill -0 "$VPID" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  TOOK=$(($(date +%s%3N) - start_ms))
  if kill -0 "$VPID" 2>/dev/null; then
    kill -KILL -- "-$VPID" 2>/dev/null
    wait "$VPID" 2>/dev/null
    STATUS=timeout
  else
    wait "$VPID"
    STATUS=$?
  fi
  VPID=""
}

# 1. Ctrl+C in a terminal during a capture to a video (SIGINT to the whole process group).
start capture-mp4-ctrl-c --capture "$OUT/partial.mp4" --size 160x90 --fps 30 --duration 120 \
  --data "$DATA"
if wait_for ETA 120; then
  sleep 2
  # The song is written before the first frame: it is there, in this run's TMPDIR.
  [ -n "$(temp_songs)" ] || fail "no temporary song in $TMPDIR during the capture"
  signal_and_wait INT group 20
  if [ "$STATUS" != 130 ]; then
    fail "status $STATUS, expected 130"
  else
    line=$(grep '^VORN: ' "$OUT/$CASE.err")
    if [[ "$line" =~ holds\ the\ first\ ([0-9]+)\ of\ 3600\ frames ]]; then
      kept=${BASH_REMATCH[1]}
      frames=$(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=nb_read_frames -of csv=p=0 "$OUT/partial.mp4")
      [ "$frames" = "$kept" ] || fail "the video has '$frames' frames, the message says $kept"
    elif [[ "$line" =~ removed ]]; then
      [ ! -e "$OUT/partial.mp4" ] || fail "said removed, but the video is there"
    else
      fail "no clear interruption line: '$line'"
    fi
  fi
  [ -z "$(temp_songs)" ] || fail "a temporary song was left in $TMPDIR: $(temp_songs)"
  echo "$CASE: status $STATUS in $TOOK ms"
else
  fail "the capture did not start"
fi

# 2. SIGTERM during a capture to a folder: the frames so far stay, and are whole pictures.
start capture-folder-term --capture "$OUT/frames/" --size 160x90 --fps 30 --duration 120 \
  --data "$DATA"
if wait_for ETA 120; then
  sleep 1
  signal_and_wait TERM process 20
  if [ "$STATUS" != 143 ]; then
    fail "status $STATUS, expected 143"
  else
    line=$(grep '^VORN: ' "$OUT/$CASE.err")
    if [[ "$line" =~ interrupted:\ ([0-9]+)\ of\ 3600\ frames\ written ]]; then
      kept=${BASH_REMATCH[1]}
      n=$(ls "$OUT/frames/" | grep -c '^frame.*\.png$')
      [ "$n" = "$kept" ] || fail "$n frames in the folder, the message says $kept"
      last=$(printf "%s/frames/frame%06d.png" "$OUT" $((kept - 1)))
      identify "$last" >/dev/null 2>&1 || fail "the last frame is not a whole picture"
    else
      fail "no clear interruption line: '$line'"
    fi
  fi
  echo "$CASE: status $STATUS in $TOOK ms"
else
  fail "the capture did not start"
fi

# 3. The timedemo on Ctrl+C: 130, nothing written.
start timedemo-int --timedemo --size 160x90 --data "$DATA"
if wait_for ETA 120; then
  signal_and_wait INT group 20
  [ "$STATUS" = 130 ] || fail "status $STATUS, expected 130"
  grep -q '^VORN: interrupted: ' "$OUT/$CASE.err" || fail "no interruption line"
  echo "$CASE: status $STATUS in $TOOK ms"
else
  fail "the timedemo did not start"
fi

# 4. Live runs: a window and a full-screen run, stopped while playing, and one while loading.
# The song clock's debug print says when the music plays.
live() {  # live CASE SIGNAL WHEN ARGS...   (WHEN: playing | loading)
  local when=$3 signal=$2
  start "$1" --no-dialog --no-fsaa --data "$DATA" "${@:4}"
  if [ "$when" = playing ]; then
    wait_for 'vorn-clock ms=[1-9]' 120 || { fail "did not start playing"; return; }
  else
    sleep 1
  fi
  local size_before
  size_before=$(xdpyinfo | awk '/dimensions:/ {print $2}')
  signal_and_wait "$signal" group 30
  [ "$STATUS" = 0 ] || fail "status $STATUS, expected 0 (the normal shutdown)"
  grep -q '^VORN: ' "$OUT/$CASE.err" && fail "an error line"
  [ "$(xdpyinfo | awk '/dimensions:/ {print $2}')" = "$size_before" ] || fail "screen size changed"
  xwininfo -root -tree | grep -q '"VORN' && fail "a window was left open"
  echo "$CASE: status $STATUS in $TOOK ms"
}
export VORN_DEBUG_CLOCK=1
live live-window-int INT playing --windowed --mode 320x240 --loop
live live-fullscreen-term TERM playing --mode 1024x768 --loop
live live-loading-int INT loading --windowed --mode 320x240
unset VORN_DEBUG_CLOCK

# 5. A fatal error's box is up (a live run without one of its pictures): the signal ends the
# process at once with 128 + the signal, as `timeout` (SIGTERM to the process) and Ctrl+C (SIGINT
# to the group) expect; the box's text is on stderr already. A box that only queued the signal
# as a quit would wait for a click until the limit.
mkdir -p "$OUT/data-without-picture"
for f in "$DATA"/*; do ln -sf "$(readlink -f "$f")" "$OUT/data-without-picture/"; done
rm -f "$OUT/data-without-picture/magflow.jpg"
# SDL's message box has no class (the display window's is "vorn"); xdotool's search misses its
# UTF-8 title, xwininfo does not.
box_id() { xwininfo -root -tree | awk '/"VORN": \(\)/ { print $1; exit }'; }
box() {  # box CASE SIGNAL TARGET STATUS
  start "$1" --no-dialog --windowed --mode 320x240 --no-fsaa --data "$OUT/data-without-picture"
  local end=$((SECONDS + 120)) id=""
  until [ -n "$id" ]; do
    kill -0 "$VPID" 2>/dev/null || { fail "ended before its box showed"; VPID=""; return; }
    [ $SECONDS -lt $end ] || { fail "no box within 120 s"; return; }
    sleep 0.2
    grep -q '^VORN: ' "$OUT/$CASE.err" && id=$(box_id)
  done
  signal_and_wait "$2" "$3" 10
  [ "$STATUS" = "$4" ] || fail "status $STATUS, expected $4 (the box was $id)"
  grep -q '^VORN: error opening file: .*/magflow\.jpg$' "$OUT/$CASE.err" || fail "no error line"
  # The box goes with the program (SDL shows it from a child process).
  end=$((SECONDS + 5))
  while [ -n "$(box_id)" ] && [ $SECONDS -lt $end ]; do sleep 0.2; done
  [ -z "$(box_id)" ] || fail "the box stayed on the screen after the program ended"
  echo "$CASE: status $STATUS in $TOOK ms"
}
box fatal-box-term TERM process 143
box fatal-box-int INT group 130

echo "interrupts: $FAILURES failed"
[ "$FAILURES" -eq 0 ]
