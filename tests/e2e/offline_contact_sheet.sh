#!/usr/bin/env bash
# The contact sheet of the whole song: 48 labelled cells, none black, none washed out.
set -euo pipefail
vorn=$1
out=$2/test-output/offline_contact_sheet
rm -rf "$out" && mkdir -p "$out"
unset DISPLAY WAYLAND_DISPLAY || true
fail() { echo "FAIL: $*" >&2; exit 1; }
timeout 900 "$vorn" --data "$VORN_DATA_DIR" --contact-sheet "$out/sheet.png" --size 160x90 \
  2>"$out/sheet.err" || { cat "$out/sheet.err" >&2; fail "contact sheet exited"; }
# Layout: 6 x 8 cells of 160x90, 4-pixel gaps, a 13-row label strip under each cell.
[ "$(identify -format '%wx%h' "$out/sheet.png")" = "988x860" ] || fail "sheet size"
for i in $(seq 0 47); do
  x=$((4 + (i % 6) * 164)); y=$((4 + (i / 6) * 107))
  cell=("$out/sheet.png" -crop "160x90+$x+$y" +repage)
  mean=$(convert "${cell[@]}" -format "%[fx:mean*255]" info:)
  white=$(convert "${cell[@]}" -colorspace gray -threshold 99.99% -format "%[fx:mean]" info:)
  awk -v m="$mean" 'BEGIN { exit !(m >= 2) }' || fail "cell $i is black (mean $mean)"
  awk -v w="$white" 'BEGIN { exit !(w <= 0.5) }' || fail "cell $i is saturated ($white white)"
done
echo "contact sheet: ok"
