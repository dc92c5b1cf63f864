#!/usr/bin/env bash
# In a real window under Xvfb: the display is titled "VORN (FSAA)" by default where the display
# offers 4x antialiasing (else "VORN", with one line on stderr saying why) and "VORN" with
# --no-fsaa, it draws, and the program ends with status 0 on Escape and on closing the window.
# --fsaa insists: "VORN (FSAA)", or the fatal text on a display without it. Full screen
# switches to a listed mode; a mode that is not listed is a usage error.
# Checked on each release: SDL's X11 and GLX routes and Mesa's visuals are the release's own.
# ctest-labels: every-release
if [ -z "${VORN_E2E_XVFB:-}" ]; then
  export VORN_E2E_XVFB=1
  # A random first display number: other programs on this machine may be starting servers too.
  # -noreset: the server would otherwise reset whenever its last client leaves, between runs.
  exec timeout -k 10 600 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24 -wr -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/support/antialias.bash"
display_antialias "$BUILD"
export SDL_VIDEODRIVER=x11  # never fall back to another driver if the server goes away
CLOSE="$BUILD/tests/vorn_wm_close"
[ -x "$CLOSE" ] || fail "$CLOSE is not built"

make_data "$WORK/data" 60
args=(--no-dialog --windowed --mode 320x240 --data "$WORK/data")

# find_window TITLE SECONDS: the id of the one window with exactly that title. (xwininfo, since
# this xdotool misses titles set only as UTF-8, as SDL's message boxes set theirs.)
find_window() {
  local title=$1 limit=$2 waited=0 ids
  while :; do
    ids=$(xwininfo -root -tree | grep -F "\"$title\": " | awk '{ print $1 }' || true)
    [ -n "$ids" ] && break
    [ "$waited" -lt $((limit * 10)) ] || fail "no window titled '$title' within $limit s"
    sleep 0.1
    waited=$((waited + 1))
  done
  [ "$(echo "$ids" | wc -l)" = 1 ] || fail "more than one window titled '$title'"
  printf '%d\n' "$ids"
}

# message_box ERRFILE TEXT: once TEXT is on stderr, the id of the message box: the window titled
# "VORN" that is not a 320x240 display (without antialiasing the display has that title too).
message_box() {
  local file=$1 text=$2 waited=0 ids
  until grep -qF "$text" "$file"; do
    [ "$waited" -lt 600 ] || fail "no '$text' on stderr within 60 s"
    sleep 0.1
    waited=$((waited + 1))
  done
  while :; do
    ids=$(xwininfo -root -tree | grep -F '"VORN": ' |
      awk '{ for (i = 3; i <= NF; ++i) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, "+"); if (g[1] != "320x240") print $1 } }')
    [ -n "$ids" ] && break
    [ "$waited" -lt 1200 ] || fail "no message box for '$text'"
    sleep 0.1
    waited=$((waited + 1))
  done
  [ "$(echo "$ids" | wc -l)" = 1 ] || fail "more than one message box"
  printf '%d\n' "$ids"
}

# expect_black_bars WINDOW: with the 4:3 letterbox the rows above and below the 16:9 picture are
# black. Before anything is drawn the window shows the white root beneath it (Xvfb -wr), so this also shows
# that the program draws into its window.
expect_black_bars() {
  local shot="$WORK/shot.png" top bottom
  import -window "$1" "$shot" || fail "no screenshot"
  [ "$(identify -format %wx%h "$shot")" = 320x240 ] || fail "client area $(identify -format %wx%h "$shot")"
  top=$(convert "$shot" -crop 320x28+0+0 -format '%[fx:maxima]' info:)
  bottom=$(convert "$shot" -crop 320x28+0+212 -format '%[fx:maxima]' info:)
  [ "$top" = 0 ] && [ "$bottom" = 0 ] || fail "letterbox bars not black ($top, $bottom)"
}

# The root window shows a pattern where nothing covers it (the check above relies on this).
root=$(import -window root -crop 320x240+0+0 +repage png:- | convert - -format '%[fx:maxima]' info:)
[ "$root" != 0 ] || fail "the root window is black: the drawing check would prove nothing"

# Default: the multisampled display replaces the first one where the display offers it; where
# not, the first one stays and one line says why. Escape quits.
start_vorn fsaa "${args[@]}"
win=$(find_window "$FSAA_TITLE" 60)
wait_playing 300
if [ "$DISPLAY_FSAA" = 1 ]; then
  xwininfo -root -tree | grep -qF '"VORN": ' && fail "the first display was not replaced"
  grep -qF "$NO_FSAA_LINE" "$WORK/fsaa.err" && fail "FSAA said to be off on a display that has it"
else
  xwininfo -root -tree | grep -qF '"VORN (FSAA)": ' && fail "a multisampled display on a display without"
  [ "$(grep -cxF "$NO_FSAA_LINE" "$WORK/fsaa.err")" = 1 ] || fail "not one line saying FSAA is off"
fi
expect_drawing
expect_black_bars "$win"
xdotool windowfocus --sync "$win" key Escape
wait_vorn 20
expect_status 0 "Escape"

# --no-fsaa: the first display stays; closing the window quits.
start_vorn plain "${args[@]}" --no-fsaa
win=$(find_window "VORN" 60)
wait_playing 300
expect_drawing
"$CLOSE" "$win"
wait_vorn 20
expect_status 0 "window closed"

# Full screen in the display's one mode, then Escape.
start_vorn full --no-dialog --mode 1024x768 --no-fsaa --data "$WORK/data"
win=$(find_window "VORN" 60)
wait_playing 300
[ "$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')" = 1024x768 ] ||
  fail "full-screen window: $(xdotool getwindowgeometry "$win")"
xdotool windowfocus --sync "$win" key Escape
wait_vorn 20
expect_status 0 "Escape in full screen"

# --fsaa: antialiasing asked for outright. Where the display has it, the multisampled display
# opens (seen before the loading ends: nothing more to learn from playing); where not, the
# fatal text, in a box captioned "VORN" that Return dismisses, and status 1.
start_vorn insist "${args[@]}" --fsaa
if [ "$DISPLAY_FSAA" = 1 ]; then
  find_window "VORN (FSAA)" 60 >/dev/null
  kill -KILL -- "-$VORN_PGID"
  wait_vorn 20
else
  box=$(message_box "$WORK/insist.err" "$NO_FSAA_FATAL")
  grep -qxF "VORN: $NO_FSAA_FATAL" "$WORK/insist.err" || fail "--fsaa: no fatal text on stderr"
  xdotool windowfocus --sync "$box" key Return
  wait_vorn 20
  expect_status 1 "--fsaa on a display without antialiasing"
fi

# A fatal error with a display: its text on stderr and in a box captioned "VORN"; once the box
# is dismissed the display closes and the status is 1.
start_vorn fatal --no-dialog --windowed --mode 320x240 --data "$WORK/none"
if [ "$DISPLAY_FSAA" = 1 ]; then find_window "VORN (FSAA)" 60 >/dev/null; fi
box=$(message_box "$WORK/fatal.err" "VORN: error opening file: $WORK/none/")
xdotool windowfocus --sync "$box" key Return
wait_vorn 20
expect_status 1 "fatal error"

# 800x600 full screen is not one of this display's modes: a usage error naming the modes.
start_vorn nomode --no-dialog --mode 800x600 --data "$WORK/data"
wait_vorn 30
expect_status 2 "unlisted full-screen mode"
grep -q "1024x768" "$WORK/nomode.err" || fail "the usage error does not list the modes"
echo "window: all passed"
