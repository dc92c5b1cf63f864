#!/usr/bin/env bash
# Live play under Wine, briefly: vorn.exe with the defaults' antialiasing in a window, from the
# particle cloud on (the compositor's shaders, the glow's frame buffer objects, the particles'
# multitexture calls), with the real song through Wine's sound output. The song clock follows
# the sound device for three seconds, the letterboxed picture is lit, Escape ends it with
# status 0 and nothing fatal on stderr. (The whole window and sound behaviour is window.sh's and
# music.sh's; this is the short run both builds get.)
source "$(dirname "$0")/common.bash"
wine_begin 1024x768x24 "$@"

VORN_DEBUG_CLOCK=1 start_vorn play --no-dialog --windowed --mode 320x240 --start 13.1p --data "$DATA_DIR"
win=$(wait_window "$FSAA_TITLE" 120)
wait_clock play 1 300
first=$(last_clock play)
wait_clock play $((first + 3000)) 60
shot="$OUT/play.png"
# The piece dims between beats (at 13.5p a frame can peak at 45 of 255): up to
# eight screenshots a quarter of a second apart, one of which must catch a bright moment.
brightest=0
for ((i = 0; i < 8; i++)); do
  import -window "$win" "$shot" || fail "no screenshot"
  [ "$(identify -format %wx%h "$shot")" = 320x240 ] || fail "client area $(identify -format %wx%h "$shot")"
  brightest=$(region_max "$shot" 320x150+0+45)
  [ "$brightest" -gt 100 ] && break
  sleep 0.25
done
[ "$brightest" -gt 100 ] || fail "the picture is black or dim in eight screenshots, at most $brightest ($shot)"
box=$(expect_picture_box "$shot" play) || exit 1
[ "$box" = 320x180+0+30 ] || fail "the picture is $box, expected 320x180+0+30"
press "$win" Escape
wait_exit 30
[ "$STATUS" -eq 0 ] || fail "status $STATUS after Escape, expected 0"
! vorn_lines play | grep '^VORN: ' || fail "a fatal error during play"
echo "play: \"$FSAA_TITLE\", the clock from $first to $(last_clock play) ms, the picture $box ($shot), Escape -> 0"
echo "PASS"
