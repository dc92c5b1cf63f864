#!/usr/bin/env bash
# A handful of frames against reference pictures under tests/reference, with a tolerance: catches
# unintended changes to the picture. After an intended change, regenerate them with
#   VORN_UPDATE_REFERENCES=1 bash tests/e2e/offline_reference.sh build/vorn build
# Checked on each release: the pictures are drawn by the release's Mesa.
# ctest-labels: every-release
set -euo pipefail
vorn=$1
out=$2/test-output/offline_reference
refs=${VORN_SOURCE_DIR:-$(dirname "$0")/../..}/tests/reference
rm -rf "$out" && mkdir -p "$out"
unset DISPLAY WAYLAND_DISPLAY || true
fail() { echo "FAIL: $*" >&2; exit 1; }
# Both ways of composing a frame are held to the same references: the compositor's shaders
# (the default) and the fixed-function drawing, draw by draw (VORN_FIXED_FUNCTION=1).
for way in shaders fixed-function; do
  fixed=0
  [ "$way" = fixed-function ] && fixed=1
  [ "${VORN_UPDATE_REFERENCES:-0}" = 1 ] && [ $fixed = 1 ] && break
  # title, slide b3, particle cloud, spiral, late section with the green copy
  for t in 1.5p 2.02p 4.6p 12.0625p 25.5p; do
    name="frame_${t}.png"
    VORN_FIXED_FUNCTION=$fixed timeout 300 "$vorn" --data "$VORN_DATA_DIR" --frame "$t" \
      --out "$out/$way-$name" --size 160x90 2>/dev/null || fail "--frame $t ($way)"
    if [ "${VORN_UPDATE_REFERENCES:-0}" = 1 ]; then
      cp "$out/$way-$name" "$refs/$name"
      continue
    fi
    [ -f "$refs/$name" ] || fail "no reference $refs/$name"
    # Normalised mean absolute error over all channels; 0.01 is about 2.5 of 255.
    mae=$(compare -metric MAE "$refs/$name" "$out/$way-$name" null: 2>&1 | sed -E 's/.*\((.*)\).*/\1/' || true)
    awk -v e="$mae" 'BEGIN { exit !(e < 0.01) }' ||
      fail "$t ($way) differs from its reference (MAE $mae)"
  done
done
echo "reference frames: ok"
