#!/usr/bin/env bash
# Two builds of vorn against each other in one run, alternating so that a shared machine's load
# falls on both alike: the timedemo's fps at each size, and a capture's processor time per
# frame. Prints every round, then per build the lowest, median and highest, and the ratio
# AFTER / BEFORE of the medians with the spread of the rounds' own ratios.
#
#   bench/timedemo_ab.sh BEFORE_VORN AFTER_VORN [DATA_DIR]
#
# VORN_BENCH_SIZES (default "640x360 1280x720"), VORN_BENCH_ROUNDS (default 3) and
# VORN_BENCH_FPS (default 2: a frame every half second of the whole song) shape the timedemos;
# VORN_BENCH_CAPTURE (default 640x360) is the capture's size: a PNG capture of 2 and of 6
# seconds at 30 fps, whose difference leaves out the start-up (precalc, decoding).
set -euo pipefail
usage="usage: bench/timedemo_ab.sh BEFORE_VORN AFTER_VORN [DATA_DIR]"
before=$(readlink -f "${1:?$usage}")
after=$(readlink -f "${2:?$usage}")
data=$(readlink -f "${3:-$(dirname "$0")/../data}")
sizes=${VORN_BENCH_SIZES:-640x360 1280x720}
rounds=${VORN_BENCH_ROUNDS:-3}
fps=${VORN_BENCH_FPS:-2}
capture=${VORN_BENCH_CAPTURE:-640x360}
for program in "$before" "$after"; do
  [ -x "$program" ] || { echo "timedemo_ab: no program $program" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-ab.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true

# summary NAME VALUES...: slowest, median and fastest of the values.
summary() {
  local name=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v n="$name" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "  %-8s %8.2f %8.2f %8.2f\n", n, v[1], m, v[NR] }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for size in $sizes; do
  echo "timedemo at $size, a frame every 1/$fps s of the whole song, $rounds rounds:"
  b=() a=() ratios=()
  for round in $(seq 1 "$rounds"); do
    for which in before after; do
      program=$before
      [ "$which" = after ] && program=$after
      "$program" --data "$data" --timedemo --fps "$fps" --size "$size" >"$work/out" 2>"$work/err" ||
        { tail -n 3 "$work/err" >&2; echo "timedemo_ab: the $which build failed" >&2; exit 1; }
      value=$(sed -n 's/^[0-9]* frames, [0-9.]* seconds: \([0-9.]*\) fps$/\1/p' "$work/out")
      echo "  round $round, $which: $value fps ($(sed -n 2p "$work/out"))"
      if [ "$which" = before ]; then b+=("$value"); else a+=("$value"); fi
    done
    ratios+=("$(awk -v x="${a[-1]}" -v y="${b[-1]}" 'BEGIN { printf "%.3f", x / y }')")
  done
  echo "  fps         lowest   median  highest"
  summary before "${b[@]}"
  summary after "${a[@]}"
  awk -v x="$(median "${a[@]}")" -v y="$(median "${b[@]}")" -v lo="$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" \
    -v hi="$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)" \
    'BEGIN { printf "  after / before: %.2fx (rounds %.2f to %.2f)\n", x / y, lo, hi }'
done

# Processor time (user + system, all threads) of a PNG capture: the 4 seconds between a
# 2-second and a 6-second one, per frame.
cpu_of() {
  local program=$1 seconds=$2
  rm -rf "$work/capture"
  TIMEFORMAT="%U %S"
  { time "$program" --data "$data" --capture "$work/capture/" --size "$capture" --fps 30 \
      --duration "$seconds" >/dev/null 2>"$work/err" ||
      { tail -n 3 "$work/err" >&2; exit 1; }; } 2>"$work/time"
  awk '{ print $1 + $2 }' "$work/time"
}
echo "capture at $capture, processor time a frame (4 s = 120 frames, start-up left out):"
b=() a=()
for round in $(seq 1 "$rounds"); do
  for which in before after; do
    program=$before
    [ "$which" = after ] && program=$after
    short=$(cpu_of "$program" 2)
    long=$(cpu_of "$program" 6)
    value=$(awk -v s="$short" -v l="$long" 'BEGIN { printf "%.1f", 1000 * (l - s) / 120 }')
    echo "  round $round, $which: $value ms"
    if [ "$which" = before ]; then b+=("$value"); else a+=("$value"); fi
  done
done
echo "  ms a frame   lowest   median  highest"
summary before "${b[@]}"
summary after "${a[@]}"
awk -v x="$(median "${a[@]}")" -v y="$(median "${b[@]}")" \
  'BEGIN { printf "  before / after: %.2fx less processor time a frame\n", y / x }'
