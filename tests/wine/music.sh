#!/usr/bin/env bash
# The song plays through Wine's sound stack (waveOut -> PulseAudio null sink): what reaches the
# sink is the song, the song clock advances at the pace of the played sound, and the end of a
# short song ends vorn.exe with status 0. Without any sound output the start fails as on Linux.
source "$(dirname "$0")/common.bash"
wine_begin 1024x768x24 "$@"

SONG_SECONDS=8
short_data "$WORK/data" $SONG_SECONDS

# Everything the null sink plays is recorded from its monitor while vorn.exe runs.
parec --device=vorn_null.monitor --format=s16le --rate=44100 --channels=2 --raw \
  >"$WORK/sink.raw" 2>"$OUT/parec.log" &
PAREC_PID=$!
trap 'kill "$PAREC_PID" 2>/dev/null; wine_cleanup' EXIT

VORN_DEBUG_CLOCK=1 start_vorn play --no-dialog --windowed --mode 320x240 --no-fsaa --data "$WORK/data"
wait_clock play 500 300
# The pace: song milliseconds against wall-clock milliseconds over about 3 s.
ms1=$(last_clock play)
t1=$(date +%s%3N)
sleep 3
ms2=$(last_clock play)
t2=$(date +%s%3N)
streams=$(pactl list short sink-inputs | wc -l)
pace=$(awk -v s=$((ms2 - ms1)) -v w=$((t2 - t1)) 'BEGIN { printf "%.3f", s / w }')
echo "song clock: $ms1 -> $ms2 ms in $((t2 - t1)) ms of wall time (pace $pace); $streams stream(s) on the sink"
[ "$streams" -ge 1 ] || fail "no sound stream reached the PulseAudio sink"
awk -v p="$pace" 'BEGIN { exit !(p >= 0.9 && p <= 1.1) }' || fail "the song clock runs at $pace x the real pace"

wait_exit 60
[ "$STATUS" -eq 0 ] || fail "status $STATUS at the song's end, expected 0"
last=$(last_clock play)
[ "$last" -ge $((SONG_SECONDS * 1000 - 150)) ] && [ "$last" -le $((SONG_SECONDS * 1000)) ] ||
  fail "the last clock reading was $last ms, not the song's end"
vorn_lines play | grep -q '^VORN: ' && fail "an error or warning on stderr"
echo "song end: status 0, last clock $last ms"

# What the sink played: the song's tone, not silence (the test song is a loud sine).
sleep 0.5
kill "$PAREC_PID" 2>/dev/null
wait "$PAREC_PID" 2>/dev/null
bytes=$(stat -c %s "$WORK/sink.raw")
rms=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/sink.raw" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
echo "recorded from the sink: $bytes bytes, RMS amplitude ${rms:-none}"
[ "$bytes" -ge $(((SONG_SECONDS - 2) * 44100 * 4)) ] || fail "only $bytes bytes recorded from the sink"
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.05) }' || fail "the sink played silence (RMS ${rms:-none})"

# No sound output at all (Wine's audio drivers switched off in this prefix): the fatal error of
# the Linux program ("Error initializing output device."), status 1, its box answered.
timeout 60 "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1 ||
  fail "could not switch Wine's audio off"
start_vorn nodevice --no-dialog --windowed --mode 320x240 --data "$WORK/data"
end=$((SECONDS + 300))
while kill -0 "$VPID" 2>/dev/null; do
  [ $SECONDS -lt $end ] || fail "vorn.exe without a sound device did not end within 300 s"
  if vorn_lines nodevice | grep -q '^VORN: '; then
    box=$(window_id VORN)
    [ -n "$box" ] && press "$box" Return 2>/dev/null
  fi
  sleep 0.5
done
wait_exit 5
[ "$STATUS" -eq 1 ] || fail "without a sound device: status $STATUS, expected 1"
vorn_lines nodevice | grep -qx 'VORN: Error initializing output device.' ||
  fail "without a sound device: $(vorn_lines nodevice | grep '^VORN: ')"
echo "no sound device: \"Error initializing output device.\", status 1"
echo "PASS"
