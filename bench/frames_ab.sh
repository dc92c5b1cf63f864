#!/usr/bin/env bash
# How close two builds' pictures are: the contact sheet's 48 positions and the reference
# frames' 5 positions (tests/reference), at each size, PSNR over R, G and B of AFTER against
# BEFORE, then the lowest and the median. For a change that should leave the picture as it was.
#
#   bench/frames_ab.sh BEFORE_VORN AFTER_VORN [DATA_DIR]
#
# VORN_BENCH_SIZES (default "640x360 1280x720") are the sizes. The table goes to
# $TMPDIR/vorn-frames-ab/psnr.txt beside the pictures; the three lowest are kept side by side
# (before | after | difference x 8) as lowest-*.png.
set -euo pipefail
usage="usage: bench/frames_ab.sh BEFORE_VORN AFTER_VORN [DATA_DIR]"
before=$(readlink -f "${1:?$usage}")
after=$(readlink -f "${2:?$usage}")
data=$(readlink -f "${3:-$(dirname "$0")/../data}")
sizes=${VORN_BENCH_SIZES:-640x360 1280x720}
positions="1.5p 2.02p 4.6p 12.0625p 25.5p"  # tests/reference's positions
out=${TMPDIR:-/tmp}/vorn-frames-ab
rm -rf "$out" && mkdir -p "$out"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
table=$out/psnr.txt
: >"$table"
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{ print $1 }' || true; }

# Both programs at once (the machine has two cores), each writing OUT_NAME.
both() {
  local name=$1
  shift
  "$before" --data "$data" "$@" --out "$out/before-$name" 2>"$out/before.err" &
  local pid=$!
  "$after" --data "$data" "$@" --out "$out/after-$name" 2>"$out/after.err" ||
    { tail -n 2 "$out/after.err" >&2; exit 1; }
  wait $pid || { tail -n 2 "$out/before.err" >&2; exit 1; }
}

for size in $sizes; do
  w=${size%x*}
  h=${size#*x}
  echo "contact sheet at $size..." >&2
  "$before" --data "$data" --contact-sheet "$out/before-sheet-$size.png" --size "$size" 2>/dev/null &
  pid=$!
  "$after" --data "$data" --contact-sheet "$out/after-sheet-$size.png" --size "$size" 2>/dev/null
  wait $pid
  # The cells as the sheet lays them out: 6 columns, a gap of 4, a label under each picture.
  scale=1
  [ "$h" -ge 360 ] && scale=2
  label=$((7 * scale + 6))
  for i in $(seq 0 47); do
    x=$((4 + (i % 6) * (w + 4)))
    y=$((4 + (i / 6) * (h + label + 4)))
    for side in before after; do
      convert "$out/$side-sheet-$size.png" -crop "${w}x${h}+$x+$y" +repage "$out/$side-cell$i-$size.png"
    done
    echo "$size cell$i $(psnr "$out/before-cell$i-$size.png" "$out/after-cell$i-$size.png")" >>"$table"
  done
  for t in $positions; do
    echo "frame $t at $size..." >&2
    both "frame$t-$size.png" --frame "$t" --size "$size"
    echo "$size $t $(psnr "$out/before-frame$t-$size.png" "$out/after-frame$t-$size.png")" >>"$table"
  done
done

sort -k3,3g "$table" | head -n 3 | while read -r size position value; do
  case $position in
    cell*) name="$position-$size" ;;
    *) name="frame$position-$size" ;;
  esac
  convert "$out/before-$name.png" "$out/after-$name.png" \
    \( "$out/before-$name.png" "$out/after-$name.png" -compose difference -composite \
       -evaluate multiply 8 \) +append "$out/lowest-$name.png"
done
cat "$table"
# "inf" (identical) counts as 99 dB.
summarise() {
  awk '{ print ($3 == "inf") ? 99 : $3 }' | sort -g | awk -v what="$1" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%-10s %2d positions: lowest %.1f dB, median %.1f dB\n", what, NR, v[1], m }'
}
for size in $sizes; do grep "^$size " "$table" | summarise "$size"; done
summarise all <"$table"
echo "pictures and the three lowest side by side: $out" >&2
