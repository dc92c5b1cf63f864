#!/usr/bin/env bash
# Prints how a 640x360, 30 fps capture of the whole song scales over processes: wall time with
# --jobs 1 and --jobs 2 (workers and encoding included), and the frame time of each of
# 4 shards rendered alone with one rasterizer thread (what each core of a larger machine would
# spend), from which a machine with more cores can be estimated.
#
#   bench/capture_shards.sh [--fraction F] VORN [DATA_DIR]
#
# --fraction F (0 < F <= 1, default 1): render only F of the song, as four windows, one in the
# middle of each quarter of the song (the quarters are the four shards), and scale the figures
# to the whole song. Start-up (the precalc) is measured once and not scaled. The figures say
# what was measured and what was scaled.
set -euo pipefail
fraction=1
if [ "${1:-}" = --fraction ]; then fraction=$2; shift 2; fi
vorn=$(readlink -f "${1:?usage: bench/capture_shards.sh [--fraction F] VORN [DATA_DIR]}")
data=$(readlink -f "${2:-$(dirname "$0")/../data}")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-shards.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
size=640x360 fps=30
song=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$data/lumbrix.ogg")
song_frames=$(awk -v s="$song" -v f="$fps" 'BEGIN { printf "%d", s * f }')
# measure COMMAND...: sets WALL and CPU (user + system of the command and its children), in
# seconds. On a busy machine the processor time is the steadier figure.
measure() {
  local TIMEFORMAT="%R %U %S" times user system
  times=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  read -r WALL user system <<<"$times"
  CPU=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}
add() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "song: $song s = $song_frames frames at $fps fps, $size"

# Start-up: a capture of one frame.
measure "$vorn" --data "$data" --capture "$work/one/" --size $size --fps $fps --duration 0.01
startup=$WALL startup_cpu=$CPU
echo "start-up (precalc, one frame): $startup s, processor $startup_cpu s"

# The windows: the whole song, or F/4 of it in the middle of each quarter.
windows=()  # "start duration" in seconds
if [ "$fraction" = 1 ]; then
  windows=("0 $song")
else
  for q in 0 1 2 3; do
    windows+=("$(awk -v s="$song" -v f="$fraction" -v q=$q \
      'BEGIN { d = s * f / 4; printf "%.3f %.3f", (q + 0.5) * s / 4 - d / 2, d }')")
  done
fi
frames_of() { awk -v d="$1" -v f="$fps" 'BEGIN { printf "%d", d * f + 0.5 }'; }

for jobs in 1 2; do
  total=0 cpu=0 frames=0
  for w in "${windows[@]}"; do
    read -r start duration <<<"$w"
    measure "$vorn" --data "$data" --capture "$work/jobs$jobs.mp4" --jobs $jobs --size $size \
      --fps $fps --start "$start" --duration "$duration"
    total=$(add "$total" "$WALL")
    cpu=$(add "$cpu" "$CPU")
    frames=$((frames + $(frames_of "$duration")))
    rm -f "$work/jobs$jobs.mp4"
  done
  # Each run pays its start-up once (its children side by side); the rest scales with the frames.
  awk -v t="$total" -v c="$cpu" -v n="$frames" -v runs="${#windows[@]}" -v s="$startup" \
    -v sc="$startup_cpu" -v all="$song_frames" -v j=$jobs 'BEGIN {
      per = (t - runs * s) / n; cper = (c - runs * j * sc) / n
      printf "--jobs %d: %.1f s (processor %.1f s) for %d frames, %.1f ms a frame after start-up; whole song: %.0f s, processor %.0f s (%s)\n",
        j, t, c, n, 1000 * per, s + per * all, j * sc + cper * all, (n >= all ? "measured" : "scaled") }'
done

# Four shards, each alone with one rasterizer thread: its frame time. With four cores or more
# the shards run side by side and the capture takes about as long as the slowest one.
slowest=0
for q in 0 1 2 3; do
  if [ "$fraction" = 1 ]; then
    measure env LP_NUM_THREADS=1 "$vorn" --data "$data" --capture "$work/seg$q" --shard $q/4 \
      --size $size --fps $fps
    n=$(sed -n 's/^frames=[0-9]*+//p' "$work/seg$q/manifest")
  else
    read -r start duration <<<"${windows[q]}"
    measure env LP_NUM_THREADS=1 "$vorn" --data "$data" --capture "$work/seg$q" --shard 0/1 \
      --size $size --fps $fps --start "$start" --duration "$duration"
    n=$(frames_of "$duration")
  fi
  rm -rf "$work/seg$q"
  line=$(awk -v t="$WALL" -v c="$CPU" -v n="$n" -v s="$startup" -v sc="$startup_cpu" \
    -v all="$song_frames" 'BEGIN { per = (t - s) / n; cper = (c - sc) / n
      printf "%.1f %.1f %.0f %.0f", 1000 * per, 1000 * cper, s + per * all / 4, sc + cper * all / 4 }')
  read -r ms cms whole cwhole <<<"$line"
  echo "shard $q/4, one thread: $ms ms a frame, processor $cms ms ($n frames in $WALL s); its quarter of the song: $whole s, processor $cwhole s"
  # A shard of one thread alone on a free core takes about its processor time.
  slowest=$(awk -v a="$slowest" -v b="$cwhole" 'BEGIN { print (b > a) ? b : a }')
done
echo "4 shards on 4 free cores: about $slowest s (the slowest shard's processor time) plus the join"
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
