#!/usr/bin/env bash
# Prints the wall and processor time of a one-process capture and of --jobs N captures of the
# same range of song (640x360, 30 fps, to .mp4), runs alternating so that a change in the
# machine's load touches every variant alike, and the load average around each run.
#
#   bench/capture_jobs.sh [--rounds R] [--start S] [--duration D] [--jobs "2 3"] VORN [DATA_DIR]
#
# Defaults: 2 rounds, 12.5 s of song from 100 s, --jobs 2. On a machine shared with other work
# the processor time is the steadier figure; the wall time is what the user waits for.
set -euo pipefail
rounds=2 start=100 duration=12.5 jobs_list="2"
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --start) start=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --jobs) jobs_list=$2; shift 2 ;;
    *) break ;;
  esac
done
vorn=$(readlink -f "${1:?usage: bench/capture_jobs.sh [--rounds R] [--start S] [--duration D] [--jobs LIST] VORN [DATA_DIR]}")
data=$(readlink -f "${2:-$(dirname "$0")/../data}")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
capture=(--data "$data" --size 640x360 --fps 30 --start "$start" --duration "$duration")
echo "machine: $(nproc) processors; $duration s of song from $start s at 640x360, 30 fps"

# measure NAME COMMAND...: one run; prints its wall and processor time (user + system of it and
# its children) and the load average before it, and keeps the wall time for the summary.
declare -A walls cpus
measure() {
  local name=$1 TIMEFORMAT="%R %U %S" times wall user system load
  shift
  load=$(cut -d' ' -f1 /proc/loadavg)
  times=$( { time "$@" >/dev/null 2>"$work/err"; } 2>&1 ) || { cat "$work/err" >&2; exit 1; }
  read -r wall user system <<<"$times"
  local cpu
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.1f", u + s }')
  printf "  %-12s wall %6.1f s, processor %6.1f s (load average %s before)\n" "$name" "$wall" "$cpu" "$load"
  walls[$name]="${walls[$name]:-} $wall"
  cpus[$name]="${cpus[$name]:-} $cpu"
}

for round in $(seq 1 "$rounds"); do
  echo "round $round:"
  measure "one process" "$vorn" "${capture[@]}" --capture "$work/one.mp4"
  for jobs in $jobs_list; do
    measure "--jobs $jobs" "$vorn" "${capture[@]}" --capture "$work/jobs$jobs.mp4" --jobs "$jobs"
  done
done

mean() { awk '{ s = 0; for (i = 1; i <= NF; ++i) s += $i; printf "%.1f", s / NF }' <<<"$1"; }
one=$(mean "${walls["one process"]}")
echo "mean: one process $one s wall, processor $(mean "${cpus["one process"]}") s"
for jobs in $jobs_list; do
  w=$(mean "${walls["--jobs $jobs"]}")
  echo "mean: --jobs $jobs $w s wall, processor $(mean "${cpus["--jobs $jobs"]}") s;" \
    "$(awk -v a="$one" -v b="$w" 'BEGIN { printf "%.2fx", a / b }') the speed of one process"
done
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
