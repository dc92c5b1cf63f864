#!/usr/bin/env bash
# The content generator end to end: two runs give identical bytes (and the same bytes as the
# build's data/), and the song meets its figures: 44.1 kHz stereo of 34 patterns, the bass level
# per section (songmeter --check), integrated loudness -14 +- 1 LUFS, true peak <= -1 dBTP, no
# clipped samples.
# Arguments: path of vorn (unused), build directory.
set -euo pipefail
build=$2
gen=$build/tools/assetgen/assetgen
meter=$build/tools/assetgen/songmeter
data=${VORN_DATA_DIR:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$gen" "$work/a"
"$gen" "$work/b"
files=(title.jpg darkener.jpg spiral2.jpg b1.jpg b2.jpg b3.jpg b4.jpg b5.jpg b6.jpg corona.jpg
       magflow.jpg dustalpha.jpg dustdiskm.jpg quen_04c.jpg quen_05a.jpg dustcolor.jpg
       dustalpha2.jpg lumbrix.ogg)
for f in "${files[@]}"; do
  cmp "$work/a/$f" "$work/b/$f"
  if [ -n "$data" ] && [ -f "$data/$f" ]; then cmp "$work/a/$f" "$data/$f"; fi
done
[ "$(ls "$work/a" | wc -l)" -eq ${#files[@]} ] || { echo "unexpected files in the output"; exit 1; }

song=$work/a/lumbrix.ogg
report=$("$meter" "$song" --check) || { echo "$report"; echo "bass level out of bounds"; exit 1; }
echo "$report"
echo "$report" | head -1 | grep -q ': 44100 Hz, 2 channels, 11072492 frames' \
  || { echo "song is not 44.1 kHz stereo of 34 patterns"; exit 1; }

summary=$(ffmpeg -hide_banner -nostats -i "$song" -af ebur128=peak=true -f null - 2>&1 | sed -n '/Summary:/,$p')
echo "$summary"
integrated=$(echo "$summary" | awk '/I:/ {print $2; exit}')
truepeak=$(echo "$summary" | awk '/Peak:/ {print $2; exit}')
awk -v i="$integrated" 'BEGIN { exit !(i >= -15.0 && i <= -13.0) }' \
  || { echo "integrated loudness $integrated LUFS outside -14 +- 1"; exit 1; }
awk -v p="$truepeak" 'BEGIN { exit !(p <= -1.0) }' || { echo "true peak $truepeak dBTP above -1"; exit 1; }

# sox reports a sample at or above full scale as clipped ("clipped samples" warning) and its peak.
stats=$(sox "$song" -n stats 2>&1)
echo "$stats" | grep -E 'Pk lev dB|Pk count'
if echo "$stats" | grep -qi 'clipped'; then echo "clipped samples"; exit 1; fi
peak=$(echo "$stats" | awk '/Pk lev dB/ {print $4; exit}')
awk -v p="$peak" 'BEGIN { exit !(p < -0.5) }' || { echo "sample peak $peak dBFS"; exit 1; }
echo "assetgen: deterministic, song within its figures"
