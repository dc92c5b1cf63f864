#!/usr/bin/env bash
# Prints the timedemo of the same stretch of the song drawn through the GLES 2 layer (a
# VORN_GLES build) and through desktop GL (the desktop build) at 640x360, the ratio of their
# frame times (the goal is at most 1.1), and the layer's own share of the GLES build's CPU
# profile (perf, user space; the rest is Mesa's rasteriser, the engine and the C library).
#
#   bench/fixedgl_timedemo.sh GLES_VORN DESKTOP_VORN [DATA_DIR]
#
# VORN_BENCH_START (default 0p) and VORN_BENCH_SECONDS (default 60) choose the stretch, at the
# timedemo's 10 frames a second; VORN_BENCH_ROUNDS (default 2) runs each build that often,
# alternating, and keeps each one's best time (the machine is shared).
set -euo pipefail
gles=$(readlink -f "${1:?usage: bench/fixedgl_timedemo.sh GLES_VORN DESKTOP_VORN [DATA_DIR]}")
desktop=$(readlink -f "${2:?usage: bench/fixedgl_timedemo.sh GLES_VORN DESKTOP_VORN [DATA_DIR]}")
data=$(readlink -f "${3:-$(dirname "$0")/../data}")
start=${VORN_BENCH_START:-0p}
seconds=${VORN_BENCH_SECONDS:-60}
rounds=${VORN_BENCH_ROUNDS:-2}
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-fixedgl.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
args=(--data "$data" --timedemo --size 640x360 --start "$start" --duration "$seconds")

# The timedemo prints "N frames, S seconds: F fps"; keep the best (smallest) seconds, and the
# best processor time (user + system, all threads): on a shared machine the steadier figure.
best_gles="" best_desktop="" cpu_gles="" cpu_desktop=""
for round in $(seq 1 "$rounds"); do
  for which in desktop gles; do
    program=$desktop
    [ "$which" = gles ] && program=$gles
    TIMEFORMAT="%U %S"
    { time "$program" "${args[@]}" >"$work/$which.txt" 2>"$work/$which.err" ||
      { cat "$work/$which.err" >&2; echo "the $which build failed" >&2; exit 1; } ; } 2>"$work/$which.time"
    cpu=$(awk '{ print $1 + $2 }' "$work/$which.time")
    s=$(sed -n 's/^\([0-9]*\) frames, \([0-9.]*\) seconds.*/\2/p' "$work/$which.txt")
    frames=$(sed -n 's/^\([0-9]*\) frames, .*/\1/p' "$work/$which.txt")
    echo "round $round, $which: $(head -n 2 "$work/$which.txt" | tr '\n' ' ')cpu ${cpu} s"
    smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
    if [ "$which" = gles ]; then
      best_gles=$(smaller "$s" "$best_gles")
      cpu_gles=$(smaller "$cpu" "$cpu_gles")
    else
      best_desktop=$(smaller "$s" "$best_desktop")
      cpu_desktop=$(smaller "$cpu" "$cpu_desktop")
    fi
  done
done
awk -v g="$best_gles" -v d="$best_desktop" -v cg="$cpu_gles" -v cd="$cpu_desktop" -v n="$frames" 'BEGIN {
  printf "timedemo 640x360, %d frames (best of the rounds):\n", n
  printf "                  wall ms a frame   processor s (whole run, precalc included)\n"
  printf "  desktop GL      %8.2f          %8.2f\n", 1000 * d / n, cd
  printf "  GLES 2 layer    %8.2f          %8.2f\n", 1000 * g / n, cg
  printf "  ratio           %8.3f          %8.3f   (goal <= 1.1)\n", g / d, cg / cd
}'

# The profile: one more GLES run under perf, user-space samples only.
if ! command -v perf >/dev/null; then
  echo "profile: perf is not installed (apt-get install linux-perf)"
  exit 0
fi
if ! perf record -q -e cpu-clock --all-user -g -o "$work/perf.data" -- "$gles" "${args[@]}" \
    >/dev/null 2>"$work/perf.err"; then
  echo "profile: perf record failed: $(tail -n 1 "$work/perf.err")"
  exit 0
fi
perf report -i "$work/perf.data" --no-children --sort dso,sym --stdio 2>/dev/null |
  grep -E '^ +[0-9.]+%' >"$work/profile.txt" || true
awk '
  { share = $1; sub(/%/, "", share); total += share
    if ($0 ~ /fixedgl/) layer += share
    dso = $2; bydso[dso] += share }
  END {
    printf "profile of the GLES build (user-space CPU samples):\n"
    printf "  the layer (fixedgl functions)  %5.1f %%\n", layer
    for (d in bydso) if (bydso[d] >= 1.0) printf "  %-30s %5.1f %%\n", d, bydso[d]
  }' "$work/profile.txt"
echo "  the layer's ten heaviest functions:"
grep fixedgl "$work/profile.txt" | head -n 10 | sed 's/^/  /'
