#!/usr/bin/env bash
# The production on older OpenGL drivers, as Mesa's version overrides make them: OpenGL 2.1
# through EGL (the offscreen route, and X11 with SDL's EGL), through GLX (a window on Xvfb),
# OpenGL 2.1 without frame buffer objects, OpenGL 1.3 without shaders. In each case frames come
# out within 40 dB of the same way of composing on the normal driver (the shaders, or the
# fixed-function stack where the driver has no shaders), a short live run plays and ends with
# status 0 on SIGTERM, and where a capability is missing one line on stderr says which way the
# frames are composed instead. A preloaded library (tests/e2e/gl_view.c) says which OpenGL
# version the program was given, and hides the frame buffer objects where a case asks.
if [ -z "${VORN_E2E_XVFB:-}" ]; then
  export VORN_E2E_XVFB=1
  exec timeout -k 10 600 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/common.bash"
VIEW="$BUILD/tests/libvorn_gl_view.so"
[ -f "$VIEW" ] || fail "$VIEW is not built"
[ -d "${VORN_DATA_DIR:-}" ] || fail "no data folder (VORN_DATA_DIR)"
OUT="$BUILD/test-output/old_gl"
rm -rf "$OUT" && mkdir -p "$OUT"
SIZE=160x90
MIN_PSNR=40
# The tunnel, the particle cloud's busiest stretch, the late section with its glow and the copy
# that reads the destination's alpha.
POSITIONS="2.02p 13.1p 25.5p"
# What the program says when the context lacks something (after "vorn: ").
NO_SHADERS="has no shaders: frames are composed by the fixed-function stack"
NO_FBO="no frame buffer objects: the glow's levels are copied from the back buffer"

# name       route      GL   hide FBO  reference       the line on stderr (- for none)
cases=(
  "gl21-egl    offscreen  2.1  0         shaders         -"
  "gl21-x11egl x11egl     2.1  0         shaders         -"
  "gl21-glx    x11        2.1  0         shaders         -"
  "gl21-nofbo  offscreen  2.1  1         shaders         $NO_FBO"
  "gl13-egl    offscreen  1.3  0         fixed-function  $NO_SHADERS"
)

# route_env ROUTE: ROUTE_ENV, the env command that takes a program that way to GL (offscreen:
# EGL with no X server; x11egl: an X11 window through EGL; x11: through GLX).
route_env() {
  case $1 in
    offscreen) ROUTE_ENV=(env -u DISPLAY SDL_VIDEODRIVER=offscreen) ;;
    x11egl) ROUTE_ENV=(env SDL_VIDEODRIVER=x11 SDL_VIDEO_X11_FORCE_EGL=1) ;;
    x11) ROUTE_ENV=(env SDL_VIDEODRIVER=x11 SDL_VIDEO_X11_FORCE_EGL=0) ;;
    *) fail "unknown route $1" ;;
  esac
}

# reference WAY T: the normal driver's frame at T composed that way (made once).
reference() {
  local way=$1 t=$2 fixed=0
  local png="$OUT/reference-$way-$t.png"
  [ "$way" = fixed-function ] && fixed=1
  if [ ! -f "$png" ]; then
    env -u DISPLAY SDL_VIDEODRIVER=offscreen VORN_FIXED_FUNCTION=$fixed timeout -k 5 300 "$VORN" \
      --frame "$t" --size $SIZE --out "$png" --data "$VORN_DATA_DIR" 2>"$WORK/reference.err" ||
      fail "the reference frame at $t ($way) failed: $(cat "$WORK/reference.err")"
    # A black reference would match a black frame.
    [ "$(convert "$png" -format '%[fx:int(255*maxima)]' info:)" -gt 64 ] ||
      fail "the reference frame at $t ($way) is nearly black"
  fi
  echo "$png"
}

# expect_lines FILE GL NOTE: the version line of the preloaded library names GL, and the
# program's line about a missing capability is NOTE (or absent, for -), once.
expect_lines() {
  local file=$1 gl=$2 note=$3 what=$4
  grep -q "^gl-view version=$gl " "$file" ||
    fail "$what: the program was not given OpenGL $gl: $(grep '^gl-view' "$file" || echo 'no version line')"
  if [ "$note" = - ]; then
    ! grep -q '^vorn: .*\(shaders\|frame buffer\)' "$file" ||
      fail "$what: a missing capability reported: $(grep '^vorn: ' "$file")"
  else
    [ "$(grep -c "^vorn: .*$note\$" "$file")" = 1 ] ||
      fail "$what: expected the line '...$note' once; stderr: $(cat "$file")"
  fi
  ! grep -q '^VORN: ' "$file" || fail "$what: $(grep '^VORN: ' "$file")"
}

failures=0
for row in "${cases[@]}"; do
  read -r name route gl hide way note <<<"$row"
  # The case's environment: its route, Mesa's override and the view between program and driver.
  route_env "$route"
  run_env=("${ROUTE_ENV[@]}" MESA_GL_VERSION_OVERRIDE=$gl LD_PRELOAD="$VIEW" VORN_GL_VIEW_NO_FBO=$hide)
  for t in $POSITIONS; do
    ref=$(reference "$way" "$t") || exit 1
    png="$OUT/$name-$t.png"
    "${run_env[@]}" timeout -k 5 300 "$VORN" --frame "$t" --size $SIZE \
      --out "$png" --data "$VORN_DATA_DIR" >"$WORK/$name-$t.out" 2>"$WORK/$name-$t.err" ||
      fail "$name: --frame $t failed: $(cat "$WORK/$name-$t.err")"
    expect_lines "$WORK/$name-$t.err" "$gl" "$note" "$name --frame $t"
    [ "$(identify -format %wx%h "$png")" = $SIZE ] || fail "$name $t: not $SIZE"
    psnr=$(compare -metric PSNR "$ref" "$png" null: 2>&1 | awk '{ print $1 }' || true)
    convert "$ref" "$png" +append "$OUT/side-by-side-$name-$t.png"
    if [ "$psnr" = inf ] || awk -v p="$psnr" -v m=$MIN_PSNR 'BEGIN { exit !(p + 0 >= m) }'; then
      echo "$name $t: PSNR $psnr dB against the $way reference"
    else
      echo "FAIL $name $t: PSNR $psnr dB < $MIN_PSNR against the $way reference" \
        "($OUT/side-by-side-$name-$t.png)" >&2
      failures=$((failures + 1))
    fi
  done

  # Live: from the particle cloud on, with the song; a GL error in any frame would end the run
  # with status 1 and its name on stderr.
  VORN_NAME=$name
  setsid "${run_env[@]}" SDL_DISKAUDIOFILE="$WORK/$name.pcm" "$VORN" --no-dialog --windowed \
    --mode 320x240 --start 13.1p --data "$VORN_DATA_DIR" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  VORN_PID=$!
  VORN_PGID=$VORN_PID
  wait_playing 300
  expect_drawing
  kill -TERM "$VORN_PID"
  wait_vorn 30
  expect_status 0 "$name: SIGTERM during the live run"
  expect_lines "$WORK/$name.err" "$gl" "$note" "$name live"
  echo "$name: plays ($(stat -c %s "$WORK/$name.pcm") bytes of sound), status 0"
done
[ $failures -eq 0 ] || fail "$failures frames differ from their reference"
echo "old GL: all passed"
