#!/usr/bin/env bash
# ctest-run-serial (alone: its compositors take X display numbers and a user's runtime folder while
# other tests start servers of their own)
# Dialog -> Run -> Escape on a compositor whose windows carry client-side decorations (libdecor,
# as on GNOME): weston with its X11 back end on an Xvfb screen of its own (weston's headless back
# end has no seat). The keys go to weston's X11 window, which hands them to the focused client.
# Replacing the dialog's window by the display used to crash inside SDL when a late libdecor
# configure event reached the destroyed window; the run must now play and end with status 0,
# with libdecor's plugin loaded (else the test proves nothing).
set -uo pipefail
source "$(dirname "$0")/support/wayland.bash"
need weston xvfb-run xdotool xwininfo import convert compare
compgen -G "/usr/lib/*/libdecor/plugins-1/libdecor-cairo.so" >/dev/null || {
  echo "SKIP: libdecor's cairo plugin is not installed (scripts/deps test installs it)"
  exit 77
}
if [ -z "${VORN_E2E_INNER:-}" ]; then
  export VORN_E2E_INNER=1
  exec timeout -k 10 600 xvfb-run -a -n $((RANDOM % 500 + 100)) \
    -s "-screen 0 640x360x24 -noreset" bash "$0" "$@"
fi
wayland_e2e_begin "$@"
# weston and vorn run as the user who owns the X display.
SESSION_USER=()

mkdir -p "$SESSION/run"
chmod 700 "$SESSION/run"
setsid env XDG_RUNTIME_DIR="$SESSION/run" weston --backend=x11-backend.so --width=640 \
  --height=360 --socket=wayland-vorn --idle-time=0 >"$SESSION/compositor.log" 2>&1 &
COMPOSITOR_PID=$!
export XDG_RUNTIME_DIR="$SESSION/run" WAYLAND_DISPLAY=wayland-vorn
end=$((SECONDS + 30))
until [ -S "$SESSION/run/wayland-vorn" ] &&
  weston_window=$(xwininfo -root -tree | awk '/"Weston Compositor/ { print $1; exit }') &&
  [ -n "$weston_window" ]; do
  kill -0 "$COMPOSITOR_PID" 2>/dev/null || fail "weston ended at its start"
  [ $SECONDS -lt $end ] || fail "weston did not start within 30 s"
  sleep 0.2
done
sleep 1  # its shell's first frame
import -window root "$SESSION/desktop.png" || fail "no screenshot of the desktop"

# keys NAME...: to weston's window, with the pointer inside it.
keys() {
  xdotool mousemove --window "$weston_window" 320 180 >/dev/null 2>&1
  xdotool key --window "$weston_window" "$@" >/dev/null 2>&1 || xdotool key "$@"
}

start_vorn run -- --start 1.5p
# The dialog is up once libdecor is loaded and the screen has changed.
end=$((SECONDS + 60))
until grep -q libdecor-cairo "/proc/$VPID/maps" 2>/dev/null &&
  import -window root "$SESSION/now.png" 2>/dev/null &&
  [ "$(compare -metric AE "$SESSION/desktop.png" "$SESSION/now.png" null: 2>&1 | cut -d' ' -f1)" \
    -gt 1000 ] 2>/dev/null; do
  kill -0 "$VPID" 2>/dev/null || fail "vorn ended before its dialog showed"
  [ $SECONDS -lt $end ] ||
    fail "no dialog drawn through libdecor within 60 s"
  sleep 0.3
done
cp "$SESSION/now.png" "$OUT/$TEST_NAME-dialog.png"
sleep 0.5
keys Return
wait_frames 300
import -window root "$OUT/$TEST_NAME-playing.png" || fail "no screenshot of the play"
grep -q libdecor-cairo "/proc/$VPID/maps" || fail "libdecor's plugin is no longer loaded"
quit_playing 60 keys Escape
echo "dialog, Run, play and Escape through libdecor: status 0 ($OUT/$TEST_NAME-playing.png)"
echo "PASS"
