#!/usr/bin/env bash
# Progress of long runs written into a log file (stderr is no terminal): whole lines, the first
# frame, at most one a tenth and the end, no carriage-return redraws; on a terminal (a
# pseudo-terminal from script(1)) the bar is redrawn in place as before. Cases: the whole song
# as a timedemo, a capture to a folder, a capture as two shards at once (--jobs 2: the
# children's internal progress lines must not reach the log, and the parent's total must come
# out whole).
set -euo pipefail
vorn=$(readlink -f "$1")
out=$2/test-output/progress_log
rm -rf "$out" && mkdir -p "$out"
data=(--data "$VORN_DATA_DIR")
export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY VORN_PROGRESS || true
fail() { echo "FAIL: $*" >&2; exit 1; }

# check_log NAME WHAT TOTAL: NAME.err holds whole progress lines of the run WHAT over TOTAL
# frames: at least the first and the last, at most 12, none redrawn in place.
check_log() {
  local err="$out/$1.err" what=$2 total=$3
  if grep -q $'\r' "$err"; then fail "$1: carriage returns in the log"; fi
  local lines
  lines=$(grep -cE "^vorn: $what [0-9]+% [0-9]+/$total frames, [0-9]+:[0-9]{2} elapsed, ETA " "$err" || true)
  [ "$lines" -ge 2 ] && [ "$lines" -le 12 ] || fail "$1: $lines progress lines, expected 2 to 12"
  grep -qE "^vorn: $what 100% $total/$total frames" "$err" || fail "$1: no line for the end"
  grep -q "^vorn-progress" "$err" && fail "$1: the shards' internal progress reached the log"
  local all
  all=$(wc -l <"$err")
  [ "$all" -le 36 ] || fail "$1: $all lines in the log, more than a few dozen"
  echo "$1: $lines progress lines, $all lines in all:"
  sed 's/^/    /' "$err"
}

# 1. The whole song (no --duration) as a timedemo at a small size: the longest run here.
timeout 900 "$vorn" "${data[@]}" --timedemo --fps 4 --size 32x18 >"$out/timedemo.out" \
  2>"$out/timedemo.err" || { cat "$out/timedemo.err" >&2; fail "timedemo exited $?"; }
total=$(grep -o '^[0-9]* frames' "$out/timedemo.out" | grep -o '[0-9]*')
[ "${total:-0}" -gt 900 ] || fail "the timedemo ran ${total:-no} frames, not the whole song"
check_log timedemo timedemo "$total"

# 2. A capture to a folder.
timeout 600 "$vorn" "${data[@]}" --capture "$out/frames/" --size 32x18 --fps 10 --duration 12 \
  2>"$out/capture.err" || { cat "$out/capture.err" >&2; fail "capture exited $?"; }
check_log capture capture 120

# 3. Two shards at once, then the join.
timeout 600 "$vorn" "${data[@]}" --capture "$out/jobs/" --size 32x18 --fps 10 --duration 12 \
  --jobs 2 2>"$out/jobs.err" || { cat "$out/jobs.err" >&2; fail "--jobs exited $?"; }
check_log jobs "capture, 2 jobs" 120
[ "$(ls "$out/jobs" | grep -c '^frame.*\.png$')" = 120 ] || fail "--jobs: not 120 frames"

# 4. On a terminal: the bar, redrawn in place.
timeout 600 script -qec "'$vorn' --data '$VORN_DATA_DIR' --capture '$out/tty/' --size 32x18 --fps 10 --duration 3 2>&1" \
  /dev/null >"$out/tty.log" </dev/null || { cat "$out/tty.log" >&2; fail "capture on a terminal exited $?"; }
grep -q $'\rvorn: capture \[#*-*\] *[0-9]*% [0-9]*/30 frames, ETA' "$out/tty.log" ||
  fail "no bar redrawn in place on a terminal: $(tr '\r' '\n' <"$out/tty.log" | head -3)"
grep -q "^vorn: capture [0-9]*% .* elapsed" "$out/tty.log" && fail "log lines on a terminal"
echo "terminal: the bar ($(tr '\r' '\n' <"$out/tty.log" | grep -c 'frames, ETA') redraws)"
echo "progress_log: all passed"
