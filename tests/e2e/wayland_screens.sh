#!/usr/bin/env bash
# ctest-run-serial (alone: its compositors take X display numbers and a user's runtime folder while
# other tests start servers of their own)
# The setup dialog's defaults in a Wayland session, on outputs of two shapes, each row one run in
# one headless sway: natively (WAYLAND_DISPLAY and DISPLAY both set, as in a desktop session; the
# program asks SDL for Wayland itself) and through the same sway's XWayland (SDL_VIDEODRIVER=x11,
# the viewer's own choice, which must win). A compositor never switches modes: on an output with
# no 640x480 the defaults are the output's own size; on a larger one the default 640x480 is
# stretched to the whole output (Wayland) or XWayland makes the window the output's size. Either
# way, once the song plays (the bright title at 1.5 patterns), the lit picture's box in a
# screenshot of the output must be 16:9 within 2 %, centred and touch two opposite edges. On an
# output scaled by 2 the picture is drawn at the output's pixels, not at its size in points, in
# full screen and in a window (which sway tiles over the whole output).
# Screenshots go to the test output.
set -uo pipefail
source "$(dirname "$0")/support/wayland.bash"
need sway swaymsg grim wtype Xwayland identify convert
wayland_e2e_begin "$@"

# route     output   scale  how     the window's shell in sway
CASES=(
  "wayland  640x360   1     dialog  xdg_shell"
  "wayland  800x640   1     dialog  xdg_shell"
  "wayland  640x360   2     dialog  xdg_shell"
  "wayland  640x512   2     window  xdg_shell"
  "xwayland 800x450   1     dialog  xwayland"
  "xwayland 800x640   1     dialog  xwayland"
  "xwayland 640x512   1     window  xwayland"
)

sway_start 640 360 '#000000'
for row in "${CASES[@]}"; do
  read -r route output scale how shell <<<"$row"
  label=$route-$output-$scale-$how
  shot="$OUT/$TEST_NAME-$label.png"
  sway_output "${output%x*}" "${output#*x}"
  swaymsg output HEADLESS-1 scale "$scale" >/dev/null || fail "sway refused the scale $scale"
  driver=()
  [ "$route" = wayland ] || driver=(SDL_VIDEODRIVER=x11)
  if [ "$how" = dialog ]; then
    start_vorn "$label" DISPLAY="$SESSION_DISPLAY" "${driver[@]}" -- --start 1.5p
    wait_view VORN 60
    sleep 0.5  # the dialog's first frames
    wtype -k Return
  else
    # sway tiles the window over the whole output, whatever size it asked for.
    start_vorn "$label" DISPLAY="$SESSION_DISPLAY" "${driver[@]}" -- --no-dialog --windowed \
      --mode 320x240 --no-fsaa --start 1.5p
  fi
  wait_frames 300
  # XWayland's windows of a fixed size float: tiled while playing, the window takes the
  # output's size, and the picture follows.
  if [ "$route/$how" = xwayland/window ]; then
    end=$((SECONDS + 20))
    until answer=$(swaymsg '[title="^VORN$"] floating disable' 2>&1); do
      [ $SECONDS -lt $end ] || fail "$label: sway cannot tile the window ($answer)"
      sleep 0.5
    done
    sleep 1  # the next frames, at the new size
  fi
  shot_when_lit "$label" "$shot"
  [ "$(identify -format '%wx%h' "$shot")" = "$output" ] || fail "$label: the output is not $output"
  box=$(expect_picture_box "$shot" "$label") || exit 1
  if [ "$scale" != 1 ]; then
    # Drawn at the output's device pixels, the grain differs from pixel to pixel; drawn at its
    # size in points, sway scales it up by repeating each pixel in a block of scale x scale.
    blocks="$SESSION/blocks.png"
    convert "$shot" -sample "$((100 / scale))%" -sample "$((100 * scale))%" "$blocks"
    differ=$(compare -metric AE "$shot" "$blocks" null: 2>&1 | cut -d' ' -f1)
    pixels=$((${output%x*} * ${output#*x}))
    [ "$differ" -gt $((pixels / 10)) ] 2>/dev/null ||
      fail "$label: the picture is drawn in blocks of $scale x $scale pixels (only $differ of $pixels pixels differ from them: $shot)"
  fi
  seen=$(swaymsg -t get_tree | grep -o '"shell": "[a-z_]*"' | sort -u | tr '\n' ' ')
  case "$seen" in
    *"\"$shell\""*) ;;
    *) fail "$label: vorn's window is not a $shell window (sway shows: $seen)" ;;
  esac
  quit_playing 60 wtype -k Escape
  echo "$route $output: the picture $box ($shot)"
done
echo "PASS"
