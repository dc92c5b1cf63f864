#!/usr/bin/env bash
# A short capture under Wine to a folder of PNG frames and a WAV (the Windows build's capture
# without ffmpeg.exe) against the Linux program's capture of the same stretch: the same frame
# files, each frame within MIN_PSNR of Linux's, the WAV as long to the sample and as loud (the
# two builds decode the song with different libraries, so the samples may differ in the last
# bits), and the closing line on stderr.
source "$(dirname "$0")/common.bash"
wine_begin 640x480x24 "$@"

LINUX_VORN="$LINUX_BUILD/vorn"
[ -x "$LINUX_VORN" ] || fail "no Linux program at $LINUX_VORN"
MIN_PSNR=${VORN_WINE_MIN_PSNR:-35}
# From the particle cloud on, 10 frames a second for half a second: six frames.
args=(--size 160x90 --fps 10 --start 13.1p --duration 0.5 --data "$DATA_DIR")

SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen timeout -k 5 300 "$LINUX_VORN" --capture "$OUT/linux/" \
  "${args[@]}" 2>"$OUT/linux.stderr" || fail "the Linux capture failed: $(tail -3 "$OUT/linux.stderr")"
run_vorn capture 300 --capture "$OUT/wine/" "${args[@]}"
[ "$STATUS" -eq 0 ] || fail "vorn.exe --capture: status $STATUS"
vorn_lines capture | grep -qx "vorn: wrote 6 frames at 10 fps to $OUT/wine/" ||
  fail "no closing line: $(vorn_lines capture | tail -3)"

linux_files=$(cd "$OUT/linux" && ls)
wine_files=$(cd "$OUT/wine" && ls)
[ "$wine_files" = "$linux_files" ] || fail "files: Wine '$(echo $wine_files)', Linux '$(echo $linux_files)'"
[ "$(ls "$OUT/wine" | grep -c '^frame[0-9]*\.png$')" = 6 ] || fail "not 6 frames: $(echo $wine_files)"

# The stretch pulses with the beat (its first frames are dark, the later ones bright): black
# frames on both sides would match without showing anything.
brightest=0
for f in "$OUT"/linux/frame*.png; do
  value=$(region_max "$f" 160x90+0+0)
  [ "$value" -gt "$brightest" ] && brightest=$value
done
[ "$brightest" -gt 200 ] || fail "the Linux capture is nearly black (brightest value $brightest)"
failures=0
for f in "$OUT"/linux/frame*.png; do
  name=$(basename "$f")
  psnr=$(compare -metric PSNR "$f" "$OUT/wine/$name" null: 2>&1 | awk '{ print $1 }')
  [ -n "$psnr" ] || psnr=0
  if [ "$psnr" = inf ] || awk -v p="$psnr" -v m="$MIN_PSNR" 'BEGIN { exit !(p + 0 >= m) }'; then
    echo "$name: PSNR $psnr dB"
  else
    echo "FAIL $name: PSNR $psnr dB < $MIN_PSNR"
    failures=$((failures + 1))
  fi
done
convert "$OUT"/linux/frame*.png +append "$OUT/linux.png"
convert "$OUT"/wine/frame*.png +append "$OUT/wine.png"
convert "$OUT/linux.png" "$OUT/wine.png" -append "$OUT/side-by-side.png"
[ $failures -eq 0 ] || fail "$failures frames differ from the Linux capture's"

# The song: the same number of samples, and the same loudness within 0.5 dB.
linux_samples=$(soxi -s "$OUT/linux/song.wav") || fail "the Linux WAV is unreadable"
wine_samples=$(soxi -s "$OUT/wine/song.wav") || fail "the Wine WAV is unreadable"
[ "$wine_samples" = "$linux_samples" ] || fail "WAV: $wine_samples samples, Linux $linux_samples"
rms() { sox "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
linux_rms=$(rms "$OUT/linux/song.wav")
wine_rms=$(rms "$OUT/wine/song.wav")
awk -v l="$linux_rms" -v w="$wine_rms" 'BEGIN { exit !(l > 0.01 && w > 0 && 20 * log(w / l) / log(10) < 0.5 && 20 * log(w / l) / log(10) > -0.5) }' ||
  fail "WAV loudness: RMS $wine_rms, Linux $linux_rms"
echo "capture: 6 frames within $MIN_PSNR dB (Linux above Wine: $OUT/side-by-side.png), $wine_samples samples (RMS $wine_rms, Linux $linux_rms)"
echo "PASS"
