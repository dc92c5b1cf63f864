#!/usr/bin/env bash
# "Exit" (clicked, or Space on it after Tab) ends vorn with status 0 before any other window
# opens; so does Ctrl+C (SIGINT) or SIGTERM while the dialog is up.
source "$(dirname "$0")/support/dialog_common.bash"
dialog_e2e_begin 640x480x24 "$@"

# exit_and_watch DIALOG: waits for the end while noting every other window named VORN.
exit_and_watch() {
  local dialog=$1 end=$((SECONDS + 20)) id
  while kill -0 "$VPID" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "vorn did not end after Exit"
    for id in $(xdotool search --name 'VORN' 2>/dev/null); do
      [ "$id" = "$dialog" ] || fail "a window other than the dialog opened: $(xdotool getwindowname "$id")"
    done
    sleep 0.05
  done
  wait "$VPID"
  STATUS=$?
  VPID=""
  [ "$STATUS" -eq 0 ] || fail "Exit ended with status $STATUS"
  [ ! -s "$LOG_PREFIX.stderr" ] || fail "Exit wrote to stderr"
}

start_vorn click
dialog=$(wait_dialog)
# "Exit" ends the row of controls at the window's right edge, 123 dialog units down (200 px
# below the 18-px caption), 51 x 24 px.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --window "$dialog" $((WIDTH - 25)) 230 click 1
exit_and_watch "$dialog"

start_vorn keys
dialog=$(wait_dialog)
xdotool key Tab Tab Tab Tab space
exit_and_watch "$dialog"

for signal in INT TERM; do
  start_vorn "sig$signal"
  dialog=$(wait_dialog)
  kill -s "$signal" "$VPID"
  exit_and_watch "$dialog"
done
echo "PASS"
