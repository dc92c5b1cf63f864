#!/usr/bin/env bash
# Prints what splitting a capture costs and gains on this machine, for one range of the song,
# the runs alternating so that a change in the machine's load falls on all of them alike:
#   1. the one-process capture, `--jobs 2`, and 8 shards through GNU parallel on this host
#      (scripts/capture-parallel, two job slots) with the join: wall time and processor time
#      (user + system of everything started), and sharding's extra processor time;
#   2. the shard times of those 8 interleaved shards against 8 contiguous ranges of the same
#      frames (how shards were cut before): the spread, slowest against fastest;
#   3. the join of a 1920x1080 segment set into a video against the encoding step of a
#      one-process capture of the same frames (ffmpeg with the capture's arguments reading the
#      raw frames from a file, the song from a WAV).
#
#   bench/capture_shards.sh [--start T] [--duration S] [--fps N] [--size WxH] [--rounds R]
#                           [--join-frames N] [--parts "1 2 3"] VORN [DATA_DIR]
#
# Defaults: the whole song at 640x360 and 1 fps (every section of the song, as a whole capture
# has them), 2 rounds, a join of 60 frames, all three parts. The machine may be shared: the load
# average is printed at the start and the end, and processor time is the steadier figure.
set -euo pipefail
start=0 duration="" fps=1 size=640x360 rounds=2 join_frames=60 parts="1 2 3"
while [ $# -gt 0 ]; do
  case $1 in
    --start) start=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --fps) fps=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --join-frames) join_frames=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    *) break ;;
  esac
done
vorn=$(readlink -f "${1:?usage: bench/capture_shards.sh [options] VORN [DATA_DIR]}")
data=$(readlink -f "${2:-$(dirname "$0")/../data}")
source_dir=$(readlink -f "$(dirname "$0")/..")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-shards.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
song=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$data/lumbrix.ogg")
[ -n "$duration" ] || duration=$(awk -v s="$song" -v t="$start" 'BEGIN { printf "%.3f", s - t }')
range=(--size "$size" --fps "$fps" --start "$start" --duration "$duration")
frames=$(awk -v d="$duration" -v f="$fps" 'BEGIN { printf "%d", d * f + 0.5 }')
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) processors, load average $(load) at the start"
echo "range: ${start} s + ${duration} s of the song at $size, $fps fps: about $frames frames; $rounds rounds"

# measure NAME COMMAND...: runs the command, appends "wall processor" in seconds to $work/NAME.
measure() {
  local name=$1 times user system
  shift
  local TIMEFORMAT="%R %U %S"
  times=$( { time "$@" >"$work/last.log" 2>&1; } 2>&1 ) || { cat "$work/last.log" >&2; exit 1; }
  read -r wall user system <<<"$times"
  echo "$wall $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')" >>"$work/$name"
}
summary() {  # NAME: each run's wall time, the medians of wall and processor time
  printf 'wall %s s (median %s), processor median %s s' "$(cut -d' ' -f1 "$work/$1" | paste -sd/)" \
    "$(cut -d' ' -f1 "$work/$1" | median)" "$(cut -d' ' -f2 "$work/$1" | median)"
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The vorn that capture-parallel runs: each shard's wall and processor time appended to a file.
cat >"$work/timed-vorn" <<EOF
#!/usr/bin/env bash
TIMEFORMAT="%R %U %S"
case " \$* " in
  *" --shard "*) { time "$vorn" "\$@" 2>/dev/null; } 2>>"\$VORN_BENCH_SHARD_TIMES" ;;
  *) exec "$vorn" "\$@" ;;
esac
EOF
chmod +x "$work/timed-vorn"

part() { [[ " $parts " == *" $1 "* ]]; }

# ---- 1. one process, --jobs 2, 8 shards through GNU parallel ----------------------------------
echo "2/:" >"$work/hosts"
if part 1; then
for ((round = 1; round <= rounds; ++round)); do
  measure one "$vorn" --data "$data" --capture "$work/one.mp4" "${range[@]}"
  measure jobs2 "$vorn" --data "$data" --capture "$work/jobs2.mp4" --jobs 2 "${range[@]}"
  measure parallel8 env VORN_BENCH_SHARD_TIMES="$work/interleaved.$round" \
    bash "$source_dir/scripts/capture-parallel" --hosts "$work/hosts" --shards 8 \
    --vorn "$work/timed-vorn" "$work/parallel8.mp4" --data "$data" "${range[@]}"
  echo "  round $round (wall, processor s): one process $(tail -1 "$work/one"); --jobs 2 $(tail -1 "$work/jobs2"); 8 shards $(tail -1 "$work/parallel8"); load $(load)"
  rm -f "$work"/*.mp4
done
one_wall=$(cut -d' ' -f1 "$work/one" | median) one_cpu=$(cut -d' ' -f2 "$work/one" | median)
echo "one process:          $(summary one)"
for name in jobs2 parallel8; do
  wall=$(cut -d' ' -f1 "$work/$name" | median) cpu=$(cut -d' ' -f2 "$work/$name" | median)
  label=$([ $name = jobs2 ] && echo "--jobs 2:" || echo "8 shards, parallel:")
  printf '%-21s %s; %.2fx the one process'"'"'s speed, processor time %+.1f %%\n' "$label" \
    "$(summary $name)" "$(awk -v a="$one_wall" -v b="$wall" 'BEGIN { print a / b }')" \
    "$(awk -v a="$one_cpu" -v b="$cpu" 'BEGIN { print 100 * (b - a) / a }')"
done
# What a shard spends besides its frames (precalc, song, data digest), 8 times over.
measure startup env LP_NUM_THREADS=1 "$vorn" --data "$data" --capture "$work/startup-seg" --shard 0/1 \
  --size "$size" --fps "$fps" --start "$start" --duration "$(awk -v f="$fps" 'BEGIN { print 0.5 / f }')"
rm -rf "$work/startup-seg"
startup_cpu=$(tail -1 "$work/startup" | cut -d' ' -f2)
echo "a shard's start-up (one frame): $(tail -1 "$work/startup" | awk '{ printf "wall %s s, processor %s s", $1, $2 }'); 8 shards: $(awk -v s="$startup_cpu" 'BEGIN { printf "%.1f", 8 * s }') s of processor time"
# Sharding's extra processor time beyond the 7 start-ups it adds: what scales with the frames.
awk -v one="$one_cpu" -v shards="$(cut -d' ' -f2 "$work/parallel8" | median)" -v s="$startup_cpu" \
  'BEGIN { printf "8 shards beyond their 7 extra start-ups: processor time %+.1f %%\n", 100 * (shards - 7 * s - one) / one }'
fi

# ---- 2. shard times: 8 contiguous ranges against 8 interleaved shards -------------------------
# The contiguous ranges as shards were cut before (range i of 8 from frame count * i / 8), each
# rendered as a shard of one with one rasterizer thread, two at a time as parallel runs them.
if part 2; then
first_frame=$(awk -v t="$start" -v f="$fps" 'BEGIN { printf "%d", t * f + 0.5 }')
for pair in "0 1" "2 3" "4 5" "6 7"; do
  for i in $pair; do
    from=$((frames * i / 8)) to=$((frames * (i + 1) / 8))
    t0=$(awk -v k=$((first_frame + from)) -v f="$fps" 'BEGIN { printf "%.6f", k / f }')
    d=$(awk -v n=$((to - from)) -v f="$fps" 'BEGIN { printf "%.6f", (n - 0.5) / f }')
    ( TIMEFORMAT="%R %U %S"
      { time env LP_NUM_THREADS=1 "$vorn" --data "$data" --capture "$work/range$i" --shard 0/1 \
          --size "$size" --fps "$fps" --start "$t0" --duration "$d" 2>/dev/null; } 2>"$work/range$i.time"
      rm -rf "$work/range$i" ) &
  done
  wait
done
for i in 0 1 2 3 4 5 6 7; do cat "$work/range$i.time"; done >"$work/contiguous"
spread() {  # FILE of "wall user system" lines: each shard's wall/processor, slowest / fastest
  awk '{ w[NR] = $1; c[NR] = $2 + $3; list = list sprintf(" %.1f/%.1f", $1, $2 + $3) }
    END { wmin = wmax = w[1]; cmin = cmax = c[1]
          for (i = 2; i <= NR; ++i) { if (w[i] < wmin) wmin = w[i]; if (w[i] > wmax) wmax = w[i]
                                      if (c[i] < cmin) cmin = c[i]; if (c[i] > cmax) cmax = c[i] }
          printf "%s s; slowest / fastest: wall %.2fx, processor %.2fx", list, wmax / wmin, cmax / cmin }' "$1"
}
echo "shard times, wall/processor each (one rasterizer thread, two at a time):"
echo "  8 contiguous ranges (before):$(spread "$work/contiguous")"
if ! part 1; then
  # The interleaved shards on their own, as the contiguous ranges: two at a time.
  for pair in "0 1" "2 3" "4 5" "6 7"; do
    for i in $pair; do
      ( TIMEFORMAT="%R %U %S"
        { time env LP_NUM_THREADS=1 "$vorn" --data "$data" --capture "$work/shard$i" \
            --shard "$i/8" "${range[@]}" 2>/dev/null; } 2>"$work/shard$i.time"
        rm -rf "$work/shard$i" ) &
    done
    wait
  done
  for i in 0 1 2 3 4 5 6 7; do cat "$work/shard$i.time"; done >"$work/interleaved.1"
  rounds=1
fi
for ((round = 1; round <= rounds; ++round)); do
  if [ -s "$work/interleaved.$round" ]; then
    echo "  8 interleaved shards (now), round $round:$(spread "$work/interleaved.$round")"
  fi
done
fi

# ---- 3. the join of a 1920x1080 segment set against the capture's encoding step ---------------
if part 3; then
jrange=(--size 1920x1080 --fps "$fps" --start "$start"
        --duration "$(awk -v n="$join_frames" -v f="$fps" 'BEGIN { printf "%.6f", (n - 0.5) / f }')")
for i in 0 1; do
  LP_NUM_THREADS=1 "$vorn" --data "$data" --capture "$work/big$i" --shard "$i/2" "${jrange[@]}" 2>/dev/null &
done
wait
"$vorn" --data "$data" --join "$work/big/" "$work/big0" "$work/big1" 2>/dev/null
ffmpeg -v error -i "$work/big/frame%06d.png" -f rawvideo -pix_fmt rgb24 "$work/big.rgb"
n=$(ls "$work/big" | grep -c '^frame')
encode() {  # the capture's encoder and its arguments (capture/encoder.cpp), the frames on a pipe
  ffmpeg -hide_banner -loglevel error -y -f rawvideo -pixel_format rgb24 -video_size 1920x1080 \
    -framerate "$fps" -i pipe:0 -i "$work/big/song.wav" -map 0:v:0 -map 1:a:0 -c:v libx264 \
    -preset veryfast -crf 16 -pix_fmt yuv420p -c:a aac -b:a 192k "$work/encoded.mp4" <"$work/big.rgb"
}
for ((round = 1; round <= rounds; ++round)); do
  measure encode encode
  measure join "$vorn" --data "$data" --join "$work/joined.mp4" "$work/big0" "$work/big1"
  rm -f "$work/encoded.mp4" "$work/joined.mp4"
done
segment_bytes=$(du -sb "$work/big0" "$work/big1" | awk '{ s += $1 } END { print s }')
echo "1920x1080, $n frames in 2 segments ($(awk -v b="$segment_bytes" -v n="$n" 'BEGIN { printf "%.2f MB a frame stored", b / n / 1e6 }')):"
echo "  encoding step of a one-process capture: $(summary encode)"
echo "  join of the segments:                   $(summary join)"
echo "  join / encoding step, wall: $(awk -v a="$(cut -d' ' -f1 "$work/join" | median)" -v b="$(cut -d' ' -f1 "$work/encode" | median)" 'BEGIN { printf "%.2f", a / b }')"
fi
echo "machine: load average $(load) at the end"
