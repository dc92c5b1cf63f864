#!/usr/bin/env bash
# With no display at all (SDL's offscreen driver): the program runs, draws, and ends with
# status 0 on SIGTERM and at the end of the song; a fatal error prints its text and exits 1.
# Checked on each release: SDL's offscreen driver and Mesa's EGL are the release's own.
# ctest-labels: every-release
source "$(dirname "$0")/common.bash"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen

make_data "$WORK/data" 60
make_data "$WORK/short" 1
args=(--no-dialog --windowed --mode 320x240)

start_vorn term "${args[@]}" --data "$WORK/data"
wait_playing 300
expect_drawing
kill -TERM "$VORN_PID"
wait_vorn 20
expect_status 0 "SIGTERM"

# Without --loop the end of the song ends the program through the normal shutdown.
start_vorn songend "${args[@]}" --data "$WORK/short"
wait_vorn 120
expect_status 0 "end of the song"
[ -s "$WORK/songend.pcm" ] || fail "the short song was not played"

# A missing data file is fatal: its text on stderr (no box without a display), status 1.
start_vorn missing "${args[@]}" --data "$WORK/none"
wait_vorn 120
expect_status 1 "missing data"
grep -q "^VORN: error opening file: $WORK/none/" "$WORK/missing.err" || fail "no file error text"

# Full screen needs a mode the dialog would list; the offscreen display has none.
start_vorn nomodes --no-dialog --data "$WORK/data"
wait_vorn 60
expect_status 1 "full screen without modes"
grep -q "Could not find any suitable display modes" "$WORK/nomodes.err" || fail "no mode text"
echo "offscreen: all passed"
