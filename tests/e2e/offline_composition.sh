#!/usr/bin/env bash
# Every picture size shows the same composition as the 640x360 frame, at song positions where
# the copies of the scene make up the picture: the picture areas (letterbox bars cut off), scaled
# to 160x90 grey, correlate by at least 0.95 (normalised cross-correlation), and no row that is
# lit at 640x360 is black at the other size. Grain and the glow's depth differ with the size and
# are not compared.
#   bash tests/e2e/offline_composition.sh build/vorn build
set -euo pipefail
vorn=$1
out=$2/test-output/offline_composition
rm -rf "$out" && mkdir -p "$out"
unset DISPLAY WAYLAND_DISPLAY || true
fail() { echo "FAIL: $*" >&2; exit 1; }

frame() {  # frame T SIZE ASPECT NAME
  timeout 300 "$vorn" --data "$VORN_DATA_DIR" --frame "$1" --out "$out/$4" --size "$2" \
    --aspect "$3" 2>/dev/null || fail "--frame $1 --size $2 --aspect $3"
}

# The picture area of a frame, 160x90 grey: picture rows = trunc(height x aspect / (16/9)),
# centred as the letterbox viewport centres them.
picture() {  # picture FILE SIZE ASPECT OUT
  local w=${2%x*} h=${2#*x} rows top
  read -r rows top < <(awk -v h="$h" -v a="$3" 'BEGIN {
    split(a, p, ":"); f = (p[1] / p[2]) / (16 / 9); rows = int(h * f); y = int((1 - f) * h * 0.5)
    print rows, h - y - rows }')
  convert "$1" -crop "${w}x${rows}+0+${top}" +repage -colorspace Gray -resize '160x90!' \
    -depth 8 "$4"
}

# Mean grey of every row (0..255), one per line.
row_means() {
  convert "$1" -resize '1x90!' -depth 8 txt:- | awk -F'[(),]' 'NR > 1 { print $3 }'
}

# size aspect positions (1920x1080 at one position keeps the suite quick)
cases=(
  "800x600 4:3 13.1p 25.15p"
  "1024x768 4:3 13.1p 25.15p"
  "1366x768 16:9 13.1p 25.15p"
  "1920x1200 16:10 13.1p 25.15p"
  "1920x1080 16:9 25.15p"
)
for t in 13.1p 25.15p; do
  frame "$t" 640x360 16:9 "640x360_$t.png"
  picture "$out/640x360_$t.png" 640x360 16:9 "$out/640x360_$t.grey.png"
done
for c in "${cases[@]}"; do
  read -r size aspect positions <<<"$c"
  for t in $positions; do
    name="${size}_$t"
    frame "$t" "$size" "$aspect" "$name.png"
    picture "$out/$name.png" "$size" "$aspect" "$out/$name.grey.png"
    ncc=$(compare -metric NCC "$out/640x360_$t.grey.png" "$out/$name.grey.png" null: 2>&1 || true)
    echo "$size $aspect at $t: correlation $ncc"
    awk -v n="$ncc" 'BEGIN { exit !(n >= 0.95) }' ||
      fail "$size at $t: correlation $ncc with the 640x360 picture, expected >= 0.95"
    # A lit row (mean above 8) at 640x360 must not be black (mean 2 or less) here.
    black=$(paste <(row_means "$out/640x360_$t.grey.png") <(row_means "$out/$name.grey.png") |
      awk '$1 > 8 && $2 <= 2 { n++ } END { print n + 0 }')
    [ "$black" -eq 0 ] || fail "$size at $t: $black rows black where the 640x360 picture is lit"
  done
done
echo "composition: ok"
