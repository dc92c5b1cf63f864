#!/usr/bin/env bash
# A first run on a machine (an empty shader cache): live play over the whole song makes no GL
# program and no texture once the piece has begun, so no frame stalls on a program the driver
# finishes at its first draw. The song plays through the disk driver at about 20x its pace, so
# that a few hundred frames land at positions across the whole song.
# Args: path of vorn, build dir.
set -euo pipefail
vorn=$1
data=${VORN_DATA_DIR:?VORN_DATA_DIR names the data folder}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
MESA_SHADER_CACHE_DISABLE=true VORN_DEBUG_GL_OBJECTS=1 SDL_VIDEODRIVER=offscreen \
  SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=1 SDL_DISKAUDIOFILE=/dev/null \
  timeout -s KILL 600 "$vorn" --no-dialog --windowed --mode 320x240 --data "$data" \
  2>"$tmp/run.err" || status=$?
[ $status = 0 ] || { cat "$tmp/run.err" >&2; fail "vorn ended with status $status"; }
line=$(grep '^vorn-gl-objects ' "$tmp/run.err" || true)
echo "${line:-no report}"
frames=$(sed -n 's/.* in \([0-9]*\) frames$/\1/p' <<<"$line")
[ "${frames:-0}" -ge 100 ] || fail "only ${frames:-no} frames of the song were drawn"
[[ "$line" == "vorn-gl-objects made during the piece: 0 GL programs, 0 textures in "* ]] ||
  fail "GL objects were made during the piece: ${line:-the run printed no report}"
echo "first run: ok"
