#!/usr/bin/env bash
# vorn.exe --frame under Wine against the Linux program's frame at the same song position and
# size: PSNR of at least 35 dB (the two builds decode the song and the pictures with different
# libraries, which may differ in the last bit). Positions: the title with its spectrum-driven
# dots, the tunnel, the particle cloud.
source "$(dirname "$0")/common.bash"
wine_begin 640x480x24 "$@"

LINUX_VORN="$LINUX_BUILD/vorn"
[ -x "$LINUX_VORN" ] || fail "no Linux program at $LINUX_VORN"
SIZE=320x180
MIN_PSNR=35
failures=0
for t in 1.5p 2.02p 12.0625p 25.5p; do
  lin="$OUT/linux-$t.png"
  win="$OUT/wine-$t.png"
  SDL_VIDEODRIVER=offscreen timeout -k 5 300 "$LINUX_VORN" --frame "$t" --size $SIZE --out "$lin" \
    --data "$DATA_DIR" 2>"$OUT/linux-$t.stderr" || fail "the Linux program failed at $t"
  run_vorn "frame-$t" 300 --frame "$t" --size $SIZE --out "$win" --data "$DATA_DIR"
  [ "$STATUS" -eq 0 ] || fail "vorn.exe --frame $t: status $STATUS"
  [ -s "$win" ] || fail "vorn.exe --frame $t wrote no picture"
  [ "$(identify -format %wx%h "$win")" = $SIZE ] || fail "$t: $(identify -format %wx%h "$win"), not $SIZE"
  # A black frame on both sides would match without showing anything.
  [ "$(region_max "$lin" $SIZE+0+0)" -gt 64 ] || fail "the Linux frame at $t is nearly black"
  psnr=$(compare -metric PSNR "$lin" "$win" null: 2>&1 | awk '{ print $1 }')
  convert "$lin" "$win" +append "$OUT/side-by-side-$t.png"
  if [ "$psnr" = inf ] || awk -v p="$psnr" -v m=$MIN_PSNR 'BEGIN { exit !(p + 0 >= m) }'; then
    echo "frame $t: PSNR $psnr dB (Linux | Wine: $OUT/side-by-side-$t.png)"
  else
    echo "FAIL frame $t: PSNR $psnr dB < $MIN_PSNR (Linux | Wine: $OUT/side-by-side-$t.png)"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || fail "$failures frames differ from the Linux program's"
echo "PASS"
