#!/usr/bin/env bash
# The song plays through Wine's sound stack (waveOut -> PulseAudio null sink): the whole song
# reaches the sink, the song clock stays with what the sink has played (recorded from its
# monitor), and the end of a short song ends vorn.exe with status 0. Without any sound output the
# start fails as on Linux, naming --no-sound, and --no-sound plays to the end on the clock.
source "$(dirname "$0")/common.bash"
wine_begin 1024x768x24 "$@"

SONG_SECONDS=8
short_data "$WORK/data" 1
# A steady tone rather than the kicks of the test song: every 10 ms of it that reaches the sink
# is loud, so the recording tells how much of the song has been heard at any moment.
rm -f "$WORK/data/lumbrix.ogg"
sox -q -n -r 44100 -c 2 "$WORK/data/lumbrix.ogg" synth $SONG_SECONDS sine 220 sine 330 gain -6 ||
  fail "sox could not write the song"

# Everything the null sink plays is recorded from its monitor while vorn.exe runs, with little
# buffering and ahead of other processes (as root), so that the recording's length follows the
# sink's time under load too.
nice -n -10 parec --device=vorn_null.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=10 \
  >"$WORK/sink.raw" 2>"$OUT/parec.log" &
PAREC_PID=$!
trap 'kill "$PAREC_PID" 2>/dev/null; wine_cleanup' EXIT

# While it plays: each new reading of the song clock as it comes (looked for every 20 ms), with
# the recording's length and the time at that moment. One process reads both within a
# millisecond: a shell loop's commands take them hundreds of milliseconds apart under load, and
# the last line every 0.5 s pairs a reading up to a frame old with the sound of now.
VORN_DEBUG_CLOCK=1 start_vorn play --no-dialog --windowed --mode 320x240 --no-fsaa --data "$WORK/data"
wait_clock play 0 300
streams=$(pactl list short sink-inputs | wc -l)
nice -n -10 python3 - "$OUT/play.stderr" "$WORK/sink.raw" "$VPID" 120 >"$OUT/samples.txt" <<'EOF' ||
import os, re, sys, time
log, sink, pid, limit = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
reading = re.compile(rb"vorn-clock [a-z]* *ms=([0-9]+)\s")
end = time.monotonic() + limit
seen = 0  # where in the log the last reading taken ended
while time.monotonic() < end:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        break
    with open(log, "rb") as f:
        f.seek(seen)
        text = f.read()
    size, now = os.path.getsize(sink), time.time()
    last = None
    for last in reading.finditer(text):
        pass
    if last:
        print(last.group(1).decode(), size, int(now * 1000), flush=True)
        seen += last.end()
    if b"vorn-clock stop" in text:
        break
    time.sleep(0.02)
EOF
  fail "could not sample the song clock"
wait_exit 10
[ "$STATUS" -eq 0 ] || fail "status $STATUS at the song's end, expected 0"
last=$(last_clock play)
[ "$last" -ge $((SONG_SECONDS * 1000 - 150)) ] && [ "$last" -le $((SONG_SECONDS * 1000)) ] ||
  fail "the last clock reading was $last ms, not the song's end"
vorn_lines play | grep -q '^VORN: ' && fail "an error or warning on stderr"
echo "song end: status 0, last clock $last ms; $streams stream(s) on the sink while it played"
[ "$streams" -ge 1 ] || fail "no sound stream reached the PulseAudio sink"
sleep 0.5
kill "$PAREC_PID" 2>/dev/null
wait "$PAREC_PID" 2>/dev/null

# The song heard up to each sample: the recording's energy up to that point over the song's
# energy per millisecond (under load the sound comes in pieces, so loud and quiet blocks would
# not tell it). The clock must stay with it (the device's latency and the recorder's make up the
# slack), and the whole song must have reached the sink.
per_ms=$(sox "$WORK/data/lumbrix.ogg" -t raw -r 44100 -e signed -b 16 -c 2 - | od -An -v -td2 -w4 |
  awk -v ms=$((SONG_SECONDS * 1000)) '{ e += $1 * $1 + $2 * $2 } END { printf "%.0f", e / ms }')
[ "${per_ms:-0}" -gt 0 ] || fail "could not measure the song's energy"
od -An -v -td2 -w4 "$WORK/sink.raw" | awk -v out="$OUT/heard.txt" -v per_ms="$per_ms" '
  { e += $1 * $1 + $2 * $2; n++ }
  n == 441 { printf "%.0f\n", e / per_ms > out; n = 0 }'
heard_all=$(tail -1 "$OUT/heard.txt")
echo "heard at the sink: ${heard_all:-0} ms of the ${SONG_SECONDS} s song"
[ "${heard_all:-0}" -ge $((SONG_SECONDS * 1000 - 500)) ] && [ "${heard_all:-0}" -le $((SONG_SECONDS * 1000 + 100)) ] ||
  fail "the sink heard ${heard_all:-0} ms of the song"
# (Readings from the song's last 300 ms on are left out: the end of the song is cut by the
# device's shutdown, which the count of what was heard above allows for.)
awk -v tol=350 -v last=$((SONG_SECONDS * 1000 - 300)) '
  NR == FNR { heard[FNR] = $1; blocks = FNR; next }
  $1 >= 0 && $1 < last {
    block = int($2 / (441 * 4)); h = block < 1 ? 0 : (block > blocks ? heard[blocks] : heard[block])
    if (!first) { first = 1; t0 = $3; c0 = $1 }
    d = $1 - h; if (d < 0) d = -d; if (d > worst) worst = d
    if (d > tol) { printf "at +%d ms: clock %d ms, heard %d ms\n", $3 - t0, $1, h; bad = 1 }
    t1 = $3; c1 = $1; n++ }
  END {
    printf "clock against the sound heard: %d samples, worst gap %d ms (limit %d); pace against the wall clock %.3f\n", n, worst, tol, (c1 - c0) / (t1 - t0 + 0.001)
    exit bad || n < 4 }' "$OUT/heard.txt" "$OUT/samples.txt" || fail "the song clock left the sound"

# No sound output at all (Wine's audio drivers switched off in this prefix): the fatal error of
# the Linux program ("Error initializing output device."), status 1, its box answered.
timeout 60 "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1 ||
  fail "could not switch Wine's audio off"
start_vorn nodevice --no-dialog --windowed --mode 320x240 --data "$WORK/data"
end=$((SECONDS + 300))
while kill -0 "$VPID" 2>/dev/null; do
  [ $SECONDS -lt $end ] || fail "vorn.exe without a sound device did not end within 300 s"
  if vorn_lines nodevice | grep -q '^VORN: '; then
    # The box, and the display where it has the same title (no antialiasing): Return is nothing
    # to the display.
    for box in $(xwininfo -root -children | grep -F '"VORN": ' | awk '{ print $1 }'); do
      press "$box" Return 2>/dev/null
    done
  fi
  sleep 0.5
done
wait_exit 5
[ "$STATUS" -eq 1 ] || fail "without a sound device: status $STATUS, expected 1"
vorn_lines nodevice | grep -A1 -x 'VORN: Error initializing output device.' | tail -1 |
  grep -qx 'To play without sound, start vorn with --no-sound.' ||
  fail "without a sound device: $(vorn_lines nodevice | grep -A1 '^VORN: ')"
echo "no sound device: \"Error initializing output device.\" and the line naming --no-sound, status 1"

# --no-sound on the same machine: the song's last two seconds play on the clock, to the end.
VORN_DEBUG_CLOCK=1 run_vorn silent 300 --no-dialog --windowed --mode 320x240 --no-fsaa --no-sound \
  --start $((SONG_SECONDS - 2)) --data "$WORK/data"
[ "$STATUS" -eq 0 ] || fail "--no-sound: status $STATUS, expected 0 ($(vorn_lines silent | grep '^VORN: '))"
first=$(vorn_lines silent | sed -n 's/^vorn-clock ms=\([0-9]*\).*/\1/p' | head -1)
last=$(last_clock silent)
[ "${first:-0}" -ge $(((SONG_SECONDS - 2) * 1000)) ] && [ "$last" = $((SONG_SECONDS * 1000)) ] ||
  fail "--no-sound: the clock went from ${first:-none} to $last ms"
echo "--no-sound: played from $first ms to the song's end ($last ms), status 0"
echo "PASS"
