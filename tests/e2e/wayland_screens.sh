#!/usr/bin/env bash
# The setup dialog's defaults in a Wayland session, on outputs of two shapes, each row one run in
# one headless sway: natively (WAYLAND_DISPLAY and DISPLAY both set, as in a desktop session; the
# program asks SDL for Wayland itself) and through the same sway's XWayland (SDL_VIDEODRIVER=x11,
# the viewer's own choice, which must win). A compositor never switches modes: on an output with
# no 640x480 the defaults are the output's own size; on a larger one the default 640x480 is
# stretched to the whole output (Wayland) or XWayland makes the window the output's size. Either
# way, once the song plays (the bright title at 1.5 patterns), the lit picture's box in a
# screenshot of the output must be 16:9 within 2 %, centred and touch two opposite edges.
# Screenshots go to the test output.
set -uo pipefail
source "$(dirname "$0")/support/wayland.bash"
need sway swaymsg grim wtype Xwayland identify convert
wayland_e2e_begin "$@"

# route     output    the window's shell in sway
CASES=(
  "wayland  640x360   xdg_shell"
  "wayland  800x640   xdg_shell"
  "xwayland 800x450   xwayland"
  "xwayland 800x640   xwayland"
)

sway_start 640 360 '#000000'
for row in "${CASES[@]}"; do
  read -r route output shell <<<"$row"
  label=$route-$output
  shot="$OUT/$TEST_NAME-$label.png"
  sway_output "${output%x*}" "${output#*x}"
  if [ "$route" = wayland ]; then
    start_vorn "$label" DISPLAY="$SESSION_DISPLAY" -- --start 1.5p
  else
    start_vorn "$label" DISPLAY="$SESSION_DISPLAY" SDL_VIDEODRIVER=x11 -- --start 1.5p
  fi
  wait_view VORN 60
  sleep 0.5  # the dialog's first frames
  wtype -k Return
  wait_frames 300
  shot_when_lit "$label" "$shot"
  [ "$(identify -format '%wx%h' "$shot")" = "$output" ] || fail "$label: the output is not $output"
  box=$(expect_picture_box "$shot" "$label") || exit 1
  seen=$(swaymsg -t get_tree | grep -o '"shell": "[a-z_]*"' | sort -u | tr '\n' ' ')
  case "$seen" in
    *"\"$shell\""*) ;;
    *) fail "$label: vorn's window is not a $shell window (sway shows: $seen)" ;;
  esac
  quit_playing 60 wtype -k Escape
  echo "$route $output: the picture $box ($shot)"
done
echo "PASS"
