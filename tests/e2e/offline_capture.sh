#!/usr/bin/env bash
# Offline modes end to end: a short capture to .mp4 (size, rate, duration, audio, colour tags
# and the index first), its colours as a player decodes them, the timedemo's line, and a --frame
# that equals the same frame of a capture range, pixel for pixel.
# Checked on each release: the encoder is the release's ffmpeg.
# ctest-labels: every-release
set -euo pipefail
source "$(dirname "$0")/support/video.bash"
source "$(dirname "$0")/support/offline.bash"
offline_setup offline_capture "$1" "$2"

# 1. A one-second capture at 30 fps with the song.
timeout 600 "$vorn" "${data[@]}" --capture "$out/short.mp4" --size 160x90 --fps 30 --start 5p \
  --duration 1 2>"$out/capture.err" || { cat "$out/capture.err" >&2; fail "capture exited $?"; }
grep -q "ETA" "$out/capture.err" || fail "no progress bar on stderr"
probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of csv=p=0 "$out/short.mp4"; }
[ "$(probe v:0 stream=width,height)" = "160,90" ] || fail "size $(probe v:0 stream=width,height)"
[ "$(probe v:0 stream=r_frame_rate)" = "30/1" ] || fail "rate $(probe v:0 stream=r_frame_rate)"
[ "$(probe v:0 stream=nb_frames)" = "30" ] || fail "frames $(probe v:0 stream=nb_frames)"
[ "$(probe a:0 stream=codec_type)" = "audio" ] || fail "no audio stream"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/short.mp4")
awk -v d="$duration" 'BEGIN { exit !(d > 0.95 && d < 1.1) }' || fail "duration $duration"
expect_tagged "$out/short.mp4"

# 1a. A name ffmpeg would read as an option (a leading '-') or a URL (a colon) is a file like
#     any other: the video is written where it was named, whole.
name="-take:1.mp4"
(cd "$out" && timeout 600 "$vorn" "${data[@]}" --capture "$name" --size 160x90 --fps 30 \
  --start 5p --duration 0.2 2>"$out/named.err") || { cat "$out/named.err" >&2; fail "capture to '$name'"; }
[ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$out/$name")" = 6 ] || fail "'$name' does not hold the 6 frames"
expect_tagged "$out/$name"

# 1b. The colours a player sees: a frame decoded through the stream's tags is within 1 dB of the
#     best of the usual decodes (BT.601 or BT.709, limited or full range), against the program's
#     own PNG of that frame (the first frame of a capture from 13.1p on the 60 fps grid).
timeout 600 "$vorn" "${data[@]}" --capture "$out/colours.mkv" --size 640x360 --fps 60 \
  --start 13.1p --duration 0.016 2>/dev/null || fail "the colour capture"
expect_tagged "$out/colours.mkv"
timeout 600 "$vorn" "${data[@]}" --frame 13.1p --out "$out/colours.png" --size 640x360 2>/dev/null ||
  fail "--frame 13.1p"
decode() {  # NAME [FILTER]
  ffmpeg -v error -y -i "$out/colours.mkv" -frames:v 1 ${2:+-vf "$2"} "$out/colours-$1.png" ||
    fail "decoding as $1"
  compare -metric PSNR "$out/colours.png" "$out/colours-$1.png" null: 2>&1 || true
}
tagged=$(decode tagged)
best=0
for matrix in bt601 bt709; do
  for range in tv pc; do
    db=$(decode "$matrix-$range" "scale=in_color_matrix=$matrix:in_range=$range,format=rgb24")
    echo "decoded as $matrix $range: $db dB"
    best=$(awk -v a="$best" -v b="$db" 'BEGIN { print (b > a ? b : a) }')
  done
done
echo "decoded through the tags: $tagged dB (best $best dB)"
awk -v t="$tagged" -v b="$best" 'BEGIN { exit !(t >= b - 1) }' ||
  fail "a player's decode comes out at $tagged dB, the best decode at $best dB"

# 2. The timedemo prints its line and the split.
timeout 600 "$vorn" "${data[@]}" --timedemo --size 160x90 --duration 10 >"$out/timedemo.txt" \
  2>"$out/timedemo.err" || { cat "$out/timedemo.err" >&2; fail "timedemo exited"; }
cat "$out/timedemo.txt"
grep -Eq '^100 frames, [0-9.]+ seconds: [0-9.]+ fps$' "$out/timedemo.txt" || fail "timedemo line"
grep -q 'scene .* layers+glow .* rest' "$out/timedemo.txt" || fail "timedemo split"

# 3. --frame equals the capture's frame. Frame 1775 of the 60 fps grid lies just after the first
#    frame that draws the particle cloud (pattern 4): the range 1770..1775 passes through it and
#    fills the spin table on the way, the single frame jumps over it. Frame 2203 checks a range
#    that starts after it.
check_frame() {  # start-frame, frame
  local start=$1 k=$2 dir="$out/range$1/"
  timeout 600 "$vorn" "${data[@]}" --capture "$dir" --size 160x90 --fps 60 \
    --start "$(awk -v k="$start" 'BEGIN { printf "%.9f", k / 60 }')" --duration 0.1 2>/dev/null \
    || fail "range capture from $start"
  timeout 600 "$vorn" "${data[@]}" --frame "$(awk -v k="$k" 'BEGIN { printf "%.9f", k / 60 }')" \
    --out "$out/frame$k.png" --size 160x90 2>/dev/null || fail "--frame $k"
  local index
  index=$(printf "%06d" $((k - start)))
  [ -f "$dir/frame$index.png" ] || fail "capture frame $index missing"
  [ -f "$dir/song.wav" ] || fail "capture to a folder wrote no song.wav"
  local differ
  differ=$(compare -metric AE "$out/frame$k.png" "$dir/frame$index.png" null: 2>&1 || true)
  [ "$differ" = "0" ] || fail "--frame $k differs from the capture's frame in $differ pixels"
}
check_frame 1770 1775
check_frame 2200 2203
# 4. SIGTERM stops a capture as a failure (status 128 + 15), leaving no temporary song behind.
"$vorn" "${data[@]}" --capture "$out/stopped.mp4" --size 160x90 --duration 60 2>"$out/stop.err" &
pid=$!
for _ in $(seq 1 120); do grep -q "ETA" "$out/stop.err" 2>/dev/null && break; sleep 0.5; done
# The song is written before the first frame: it is there, in this run's TMPDIR.
[ -n "$(temp_songs)" ] || { kill -KILL "$pid"; fail "no temporary song in $TMPDIR during the capture"; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 143 ] || fail "a terminated capture exited with $status, expected 128 + SIGTERM"
grep -q "interrupted" "$out/stop.err" || fail "no interruption message"
[ -z "$(temp_songs)" ] || fail "a temporary song was left in $TMPDIR: $(temp_songs)"
# 4b. A song that cannot be written whole (a full disk; here a limit on the size of a file) fails
#     the capture with the cause, and leaves no song cut short: no temporary one, no song.wav.
for target in "$out/limited.mp4" "$out/limited/"; do
  status=0
  (trap '' XFSZ; ulimit -f 64; exec timeout 600 "$vorn" "${data[@]}" --capture "$target" \
    --size 160x90 --duration 1) 2>"$out/limited.err" || status=$?
  [ "$status" = 1 ] || fail "a song too large to write: status $status, expected 1"
  grep -q "^VORN: cannot write .*: File too large$" "$out/limited.err" ||
    fail "a song too large to write: '$(grep VORN "$out/limited.err")'"
  [ -z "$(temp_songs)" ] || fail "a song too large to write left a temporary song: $(temp_songs)"
done
[ ! -e "$out/limited/song.wav" ] || fail "a song too large to write left $out/limited/song.wav"
[ ! -e "$out/limited.mp4" ] || fail "a song too large to write left $out/limited.mp4"
echo "offline capture: ok"
