#!/usr/bin/env bash
# The whole production drawn through the GLES 2 layer, held to the desktop build's frames: the
# contact sheet's 48 positions and the reference frames' 5 positions, each >= 35 dB PSNR, the
# median >= 45 dB; the reference positions also composed the fixed-function way on both sides.
#
#   frames.sh GLES_VORN DESKTOP_VORN BUILD_DIR
#
# VORN_FIXEDGL_SHEETS lists the sizes whose whole contact sheet is compared (default 640x360);
# VORN_FIXEDGL_FRAMES the sizes of the reference positions (default 640x360 1280x720). The full
# table of the closing note is
#   VORN_FIXEDGL_SHEETS="640x360 1280x720" bash tests/fixedgl/frames.sh build-gles/vorn build/vorn build-gles
# The table goes to BUILD_DIR/test-output/fixedgl_frames/psnr.txt; the three worst positions
# are kept side by side (desktop | layer | difference x 8) as worst-*.png.
set -euo pipefail
gles=$1
desktop=$2
out=$3/test-output/fixedgl_frames
data=${VORN_DATA_DIR:-$(dirname "$0")/../../data}
sheets=${VORN_FIXEDGL_SHEETS:-640x360}
frames=${VORN_FIXEDGL_FRAMES:-640x360 1280x720}
positions="1.5p 2.02p 4.6p 12.0625p 25.5p"  # tests/reference's positions
if [ ! -x "$desktop" ]; then
  echo "no desktop build at $desktop (build it first, as scripts/test does): skipped"
  exit 77
fi
rm -rf "$out" && mkdir -p "$out"
unset DISPLAY WAYLAND_DISPLAY || true
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
fail() { echo "FAIL: $*" >&2; exit 1; }
table=$out/psnr.txt
: >"$table"

# PSNR of two pictures over R, G and B ("inf" when identical).
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{print $1}' || true; }

# Both programs at once: the machine has two cores and each keeps about one busy.
both() {
  local name=$1
  shift
  "$gles" --data "$data" "$@" --out "$out/gles-$name" 2>"$out/gles-$name.err" &
  local pid=$!
  "$desktop" --data "$data" "$@" --out "$out/desktop-$name" 2>"$out/desktop-$name.err" ||
    fail "desktop build: $* ($(tail -n 1 "$out/desktop-$name.err"))"
  wait $pid || fail "GLES build: $* ($(tail -n 1 "$out/gles-$name.err"))"
}

for size in $sheets; do
  w=${size%x*}
  h=${size#*x}
  echo "contact sheet at $size..."
  "$gles" --data "$data" --contact-sheet "$out/gles-sheet-$size.png" --size "$size" \
    2>"$out/gles-sheet-$size.err" &
  pid=$!
  "$desktop" --data "$data" --contact-sheet "$out/desktop-sheet-$size.png" --size "$size" \
    2>"$out/desktop-sheet-$size.err" || fail "desktop contact sheet at $size"
  wait $pid || fail "GLES contact sheet at $size ($(tail -n 1 "$out/gles-sheet-$size.err"))"
  # The cells as the sheet lays them out: 6 columns, a gap of 4, a label under each picture.
  scale=1
  [ "$h" -ge 360 ] && scale=2
  label=$((7 * scale + 6))
  for i in $(seq 0 47); do
    x=$((4 + (i % 6) * (w + 4)))
    y=$((4 + (i / 6) * (h + label + 4)))
    for side in gles desktop; do
      convert "$out/$side-sheet-$size.png" -crop "${w}x${h}+$x+$y" +repage "$out/$side-cell$i-$size.png"
    done
    echo "$size cell$i $(psnr "$out/desktop-cell$i-$size.png" "$out/gles-cell$i-$size.png")" >>"$table"
  done
done

for size in $frames; do
  for t in $positions; do
    echo "frame $t at $size..."
    both "frame$t-$size.png" --frame "$t" --size "$size"
    echo "$size $t $(psnr "$out/desktop-frame$t-$size.png" "$out/gles-frame$t-$size.png")" >>"$table"
  done
done

# The fixed-function way of composing (VORN_FIXED_FUNCTION=1), on both sides, for the reference
# positions at the first frame size: the draw-by-draw reference stays held to the desktop too.
fixed_size=${frames%% *}
for t in $positions; do
  echo "frame $t at $fixed_size, fixed function..."
  VORN_FIXED_FUNCTION=1 both "frame$t-$fixed_size-fixed.png" --frame "$t" --size "$fixed_size"
  echo "$fixed_size-fixed $t $(psnr "$out/desktop-frame$t-$fixed_size-fixed.png" "$out/gles-frame$t-$fixed_size-fixed.png")" >>"$table"
done

# The three worst, side by side for looking at.
sort -k3,3g "$table" | head -n 3 | while read -r size position value; do
  case $position in
    cell*) name="$position-$size" ;;
    *) case $size in
         *-fixed) name="frame$position-${size%-fixed}-fixed" ;;
         *) name="frame$position-$size" ;;
       esac ;;
  esac
  convert "$out/desktop-$name.png" "$out/gles-$name.png" \
    \( "$out/desktop-$name.png" "$out/gles-$name.png" -compose difference -composite \
       -evaluate multiply 8 \) +append "$out/worst-$name.png"
done

# "inf" (identical) counts as 99 dB.
sorted=$(awk '{ print ($3 == "inf") ? 99 : $3 }' "$table" | sort -g)
n=$(echo "$sorted" | wc -l)
min=$(echo "$sorted" | head -n 1)
median=$(echo "$sorted" | awk -v n="$n" '{ v[NR] = $1 } END { print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }')
echo "fixedgl frames: $n positions, min $min dB, median $median dB"
echo "worst three:"
sort -k3,3g "$table" | head -n 3
awk -v m="$min" 'BEGIN { exit !(m >= 35) }' || fail "a frame is below 35 dB"
awk -v m="$median" 'BEGIN { exit !(m >= 45) }' || fail "the median is below 45 dB"
# After the warm-up the piece builds no program of the layer's (or the compositor's) and makes no
# texture: a whole-song timedemo at a small size says what it made.
made=$("$gles" --data "$data" --timedemo --fps 2 --size 64x36 2>/dev/null | grep '^made during the piece:' || true)
echo "timedemo: ${made:-no line}"
[ "$made" = "made during the piece: 0 GL programs, 0 textures" ] ||
  fail "the GLES build made GL objects during the piece: ${made:-the timedemo printed nothing}"
echo "fixedgl frames: ok"
