#!/usr/bin/env bash
# vorn.exe --frame under Wine against the Linux program's frame at the same song position and
# size: PSNR of at least 35 dB (the two builds decode the song and the pictures with different
# libraries, which may differ in the last bit). Positions: the title with its spectrum-driven
# dots, the tunnel, the particle cloud.
# Where the frames come from: both programs print, with VORN_DEBUG_OFFSCREEN=1, the buffer they
# drew into as they opened it and its bits read back from GL ("vorn-offscreen route=fbo ...").
# The Windows frames must come from the framebuffer object by default, and from a WGL pbuffer
# when VORN_OFFSCREEN=pbuffer asks for the fallback, with the bits of Linux's offscreen buffer
# (the production's blends read the destination's alpha, so its absence must match too).
source "$(dirname "$0")/common.bash"
wine_begin 640x480x24 "$@"

LINUX_VORN="$LINUX_BUILD/vorn"
[ -x "$LINUX_VORN" ] || fail "no Linux program at $LINUX_VORN"
SIZE=320x180
MIN_PSNR=${VORN_WINE_MIN_PSNR:-35}
failures=0
export VORN_DEBUG_OFFSCREEN=1

# offscreen_line FILE: the program's line about its offscreen buffer (Windows line ends removed).
offscreen_line() {
  tr -d '\r' <"$1" | grep '^vorn-offscreen ' | head -1
}
# bits LINE: the line without its route: size, colour, depth, stencil and sample bits.
bits() {
  echo "$1" | sed 's/^vorn-offscreen route=[^ ]* //'
}

# frame_case ROUTE T: the Linux frame at T (made once), the Windows frame by ROUTE (fbo: the
# default; pbuffer: asked for with VORN_OFFSCREEN), compared.
frame_case() {
  local route=$1 t=$2
  local lin="$OUT/linux-$t.png" win="$OUT/wine-$route-$t.png" label="frame-$route-$t"
  if [ ! -f "$lin" ]; then
    SDL_VIDEODRIVER=offscreen timeout -k 5 300 "$LINUX_VORN" --frame "$t" --size $SIZE --out "$lin" \
      --data "$DATA_DIR" 2>"$OUT/linux-$t.stderr" || fail "the Linux program failed at $t"
  fi
  local linux_line
  linux_line=$(offscreen_line "$OUT/linux-$t.stderr")
  [ -n "$linux_line" ] || fail "the Linux program printed no vorn-offscreen line"
  if [ "$route" = fbo ]; then
    run_vorn "$label" 300 --frame "$t" --size $SIZE --out "$win" --data "$DATA_DIR"
  else
    VORN_OFFSCREEN=$route run_vorn "$label" 300 --frame "$t" --size $SIZE --out "$win" --data "$DATA_DIR"
  fi
  [ "$STATUS" -eq 0 ] || fail "vorn.exe --frame $t ($route): status $STATUS"
  [ -s "$win" ] || fail "vorn.exe --frame $t ($route) wrote no picture"
  [ "$(identify -format %wx%h "$win")" = $SIZE ] || fail "$t: $(identify -format %wx%h "$win"), not $SIZE"
  local wine_line
  wine_line=$(offscreen_line "$OUT/$label.stderr")
  case "$wine_line" in
    "vorn-offscreen route=$route "*) ;;
    *) fail "$t: the frame was meant to come from route=$route, vorn.exe says: '${wine_line:-nothing}'" ;;
  esac
  [ "$(bits "$wine_line")" = "$(bits "$linux_line")" ] ||
    fail "$t ($route): buffer '$(bits "$wine_line")', Linux's '$(bits "$linux_line")'"
  # A black frame on both sides would match without showing anything.
  [ "$(region_max "$lin" $SIZE+0+0)" -gt 64 ] || fail "the Linux frame at $t is nearly black"
  psnr=$(compare -metric PSNR "$lin" "$win" null: 2>&1 | awk '{ print $1 }')
  convert "$lin" "$win" +append "$OUT/side-by-side-$route-$t.png"
  if [ "$psnr" = inf ] || awk -v p="$psnr" -v m=$MIN_PSNR 'BEGIN { exit !(p + 0 >= m) }'; then
    echo "frame $t from $route: PSNR $psnr dB (Linux | Wine: $OUT/side-by-side-$route-$t.png)"
  else
    echo "FAIL frame $t from $route: PSNR $psnr dB < $MIN_PSNR (Linux | Wine: $OUT/side-by-side-$route-$t.png)"
    failures=$((failures + 1))
  fi
}

for t in 1.5p 2.02p 12.0625p 25.5p; do frame_case fbo "$t"; done
# The fallback: the tunnel and the late section with its glow and the copy that reads the
# destination's alpha.
for t in 2.02p 25.5p; do frame_case pbuffer "$t"; done
echo "offscreen buffers: Linux '$(offscreen_line "$OUT/linux-2.02p.stderr")'," \
  "Wine '$(offscreen_line "$OUT/frame-fbo-2.02p.stderr")' and '$(offscreen_line "$OUT/frame-pbuffer-2.02p.stderr")'"
[ $failures -eq 0 ] || fail "$failures frames differ from the Linux program's"
echo "PASS"
