#!/usr/bin/env bash
# On a 1024x768 screen there is no 640x480 mode, so nothing is preselected: Enter ends with
# "Error 7678"; Down selects the one mode and Enter then runs full screen at 1024x768.
source "$(dirname "$0")/support/dialog_common.bash"
dialog_e2e_begin 1024x768x24 "$@"

start_vorn enter
dialog=$(wait_dialog)
xdotool key Return
box=""
end=$((SECONDS + 30))
while [ -z "$box" ] && [ $SECONDS -lt $end ]; do
  # SDL's message box has no class, and xdotool's search does not list it.
  grep -q 'Error 7678' "$LOG_PREFIX.stderr" 2>/dev/null &&
    box=$(xwininfo -root -tree | awk '/"VORN": \(\)/ {print $1; exit}')
  kill -0 "$VPID" 2>/dev/null || break
  sleep 0.2
done
grep -qx 'VORN: Error 7678' "$LOG_PREFIX.stderr" || fail "no \"Error 7678\" on stderr"
if [ -n "$box" ]; then
  import -window root "$OUT/dialog-error-7678.png"
  xdotool windowfocus "$box" key Return 2>/dev/null
fi
wait_exit 30
[ "$STATUS" -eq 1 ] || fail "\"Error 7678\" ended with status $STATUS, expected 1"

start_vorn down
dialog=$(wait_dialog)
xdotool key Down Return
display=$(wait_window '^VORN \(FSAA\)$' 180) || fail "no display after Down, Enter"
geometry=$(xdotool getwindowgeometry "$display" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 1024x768 ] || fail "display is $geometry, expected 1024x768"
quit_playing "$display" 600
echo "PASS"
