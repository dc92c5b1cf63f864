#!/usr/bin/env bash
# A data file missing from --data DIR stops the precalc with the path under DIR, even for an
# image no layer shows; exit status 1, no message box (offline). A picture that cannot be
# written whole (a full disk) ends the same way, with the cause.
set -euo pipefail
vorn=$1
out=$2/test-output/offline_missing_file
rm -rf "$out" && mkdir -p "$out/data"
unset DISPLAY WAYLAND_DISPLAY || true
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$VORN_DATA_DIR"/* "$out/data/"
for name in darkener.jpg dustalpha2.jpg; do
  rm -rf "$out/partial" && cp -r "$out/data" "$out/partial" && rm "$out/partial/$name"
  status=0
  timeout 300 "$vorn" --data "$out/partial" --frame 1 --out "$out/x.png" --size 64x36 \
    2>"$out/err.txt" || status=$?
  [ "$status" = 1 ] || fail "status $status for missing $name"
  grep -F "error opening file: $out/partial/$name" "$out/err.txt" | grep -q "$name\$" ||
    { cat "$out/err.txt" >&2; fail "no fatal text naming $out/partial/$name"; }
  [ ! -e "$out/x.png" ] || fail "a picture was written without $name"
done
status=0
timeout 300 "$vorn" --data "$out/data" --frame 1 --out /dev/full --size 64x36 2>"$out/err.txt" ||
  status=$?
[ "$status" = 1 ] || fail "status $status writing to a full disk"
grep -q "cannot write /dev/full: No space left on device" "$out/err.txt" ||
  { cat "$out/err.txt" >&2; fail "no cause given for a full disk"; }
echo "missing file: ok"
