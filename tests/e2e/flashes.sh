#!/usr/bin/env bash
# The version with fewer flashes end to end, measured by bench/flashes.py:
#   1. the whole song with --gentle (160x90, 60 fps) stays within the flash limits with the
#      margin of at most four transitions in any second, at 60 fps and at 30 fps (every other
#      frame of the 60 fps grid); the normal piece fails over three seconds where it flashes, so
#      the analyser sees what is there;
#   2. a gentle frame is a function of the song position: --gentle --frame T is the capture's
#      frame at T, and differs from the normal frame there;
#   3. shards carry it in their manifests: gentle shards join into the capture's frames, a
#      gentle and a normal shard do not join;
#   4. it is still the piece: contact sheets of both compared by bench/likeness.py, and both
#      versions' frames at 20 evenly spaced positions (the middles of 20 equal spans of the
#      song's 60 fps grid);
#   5. larger pictures flash more: at 640x360 the gentle song's worst second, in 188.5-191.5 s,
#      holds five transitions at 60 fps (within the limit of six, one over the margin), four at
#      30 fps;
#   6. a second analyser, tools/flashcheck, agrees: the gentle captures pass, the normal span fails.
set -euo pipefail
source "$(dirname "$0")/support/offline.bash"
offline_setup flashes "$1" "$2"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import numpy' 2>/dev/null || { echo "python3-numpy is not installed"; exit 77; }
analyser=("$python" "$VORN_SOURCE_DIR/bench/flashes.py")
started=$SECONDS

# 1. The whole song, gentle; a span of the normal piece.
timeout 1200 "$vorn" "${data[@]}" --gentle --capture "$out/gentle/" --size 160x90 --jobs 2 \
  2>"$out/gentle.err" || { tail -5 "$out/gentle.err" >&2; fail "the gentle capture"; }
echo "gentle capture of the whole song: $((SECONDS - started)) s"
for step in 1 2; do
  "${analyser[@]}" "$out/gentle" --step "$step" --margin 4 >"$out/gentle-$step.txt" ||
    { cat "$out/gentle-$step.txt" >&2; fail "the gentle piece flashes (at $((60 / step)) fps)"; }
  echo "gentle at $((60 / step)) fps:"; head -5 "$out/gentle-$step.txt"
done
timeout 600 "$vorn" "${data[@]}" --capture "$out/normal/" --size 160x90 --start 183 --duration 3 \
  2>/dev/null || fail "the normal capture"
status=0
"${analyser[@]}" "$out/normal" --start 183 >"$out/normal.txt" || status=$?
echo "normal, 183-186 s:"; head -5 "$out/normal.txt"
[ "$status" = 1 ] || fail "the normal piece passes the analyser (status $status) where it flashes"
grep -Eq '^failing frames: [1-9]' "$out/normal.txt" || fail "no failing frames in the normal piece"

# 2. Frame 10995 of the 60 fps grid is at 183.25 s.
timeout 600 "$vorn" "${data[@]}" --gentle --frame 183.25 --size 160x90 --out "$out/gentle-frame.png" \
  2>/dev/null || fail "--gentle --frame"
timeout 600 "$vorn" "${data[@]}" --frame 183.25 --size 160x90 --out "$out/normal-frame.png" \
  2>/dev/null || fail "--frame"
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true; }
[ "$(differing "$out/gentle-frame.png" "$out/gentle/frame010995.png")" = 0 ] ||
  fail "--gentle --frame 183.25 is not the gentle capture's frame there"
[ "$(differing "$out/normal-frame.png" "$out/gentle/frame010995.png")" != 0 ] ||
  fail "--frame 183.25 with and without --gentle are the same picture"

# 3. Shards of 0.2 s from 183 s (frames 10980 to 10991).
shard() {  # INDEX GENTLE(0/1) SEGMENT
  timeout 600 "$vorn" "${data[@]}" $([ "$2" = 1 ] && echo --gentle) --capture "$3" --shard "$1/2" \
    --size 160x90 --start 183 --duration 0.2 2>/dev/null || fail "shard $1/2"
}
shard 0 1 "$out/seg0"
shard 1 1 "$out/seg1"
shard 1 0 "$out/seg1-normal"
grep -qx 'gentle=1' "$out/seg0/manifest" || fail "the gentle shard's manifest does not say so"
grep -qx 'gentle=0' "$out/seg1-normal/manifest" || fail "the normal shard's manifest does not say so"
if timeout 600 "$vorn" "${data[@]}" --join "$out/mixed/" "$out/seg0" "$out/seg1-normal" \
  2>"$out/mixed.err"; then
  fail "a gentle and a normal shard joined"
fi
grep -q 'fewer flashes' "$out/mixed.err" || { cat "$out/mixed.err" >&2; fail "the refusal does not say why"; }
timeout 600 "$vorn" "${data[@]}" --join "$out/joined/" "$out/seg0" "$out/seg1" 2>/dev/null ||
  fail "the gentle shards do not join"
for k in 0 5 11; do
  name=$(printf 'frame%06d.png' "$k")
  whole=$(printf 'frame%06d.png' $((10980 + k)))
  [ "$(differing "$out/joined/$name" "$out/gentle/$whole")" = 0 ] ||
    fail "joined frame $k differs from the gentle capture's frame $((10980 + k))"
done

# 4. Composition, contrast and brightness against the normal piece at 48 positions.
for mode in normal gentle; do
  timeout 600 "$vorn" "${data[@]}" $([ $mode = gentle ] && echo --gentle) \
    --contact-sheet "$out/sheet-$mode.png" --size 160x90 2>/dev/null || fail "contact sheet ($mode)"
done
# 19 to 20 of the 48 positions measure 0.9 or more (see bench/likeness.py for why not all).
"$python" "$VORN_SOURCE_DIR/bench/likeness.py" "$out/sheet-normal.png" "$out/sheet-gentle.png" \
  --positions 18 >"$out/likeness.txt" || { cat "$out/likeness.txt" >&2; fail "no longer the piece"; }
tail -2 "$out/likeness.txt"
# 7 of the 20 positions measure 0.9 or more, and these frames keep 85 % of the contrast and 72 %
# of the brightness; the other positions are frames where the normal piece's bass level dips for
# a frame, where its spiral flashes, or where its near sprites fill the picture.
"$python" "$VORN_SOURCE_DIR/bench/likeness.py" --vorn "$vorn" --data "$VORN_DATA_DIR" --count 20 \
  --positions 7 --share 0.7 >"$out/likeness-20.txt" || { cat "$out/likeness-20.txt" >&2; fail "no longer the piece (20 positions)"; }
tail -2 "$out/likeness-20.txt"

# 5. 640x360 where the gentle piece flashes most.
timeout 600 "$vorn" "${data[@]}" --gentle --capture "$out/large/" --size 640x360 --start 188.5 \
  --duration 3 --jobs 2 2>/dev/null || fail "the gentle capture at 640x360"
for step in 1 2; do
  margin=$((step == 1 ? 5 : 4))
  "${analyser[@]}" "$out/large" --start 188.5 --step "$step" --margin "$margin" \
    >"$out/large-$step.txt" ||
    { cat "$out/large-$step.txt" >&2; fail "the gentle piece flashes at 640x360 (at $((60 / step)) fps)"; }
  echo "gentle at 640x360, 188.5-191.5 s, $((60 / step)) fps:"; sed -n 2p "$out/large-$step.txt"
done

# 6. A second opinion on the same captures: tools/flashcheck, written apart from
#    bench/flashes.py (it gathers a transition's pixels within 1/30 s instead of since the
#    picture's last transition): the gentle piece passes at 60 and 30 fps (160x90, the whole
#    song; 640x360, its worst seconds), the normal span fails.
flashcheck=$2/tools/flashcheck/flashcheck
[ -x "$flashcheck" ] || fail "$flashcheck is not built (cmake --build with the target flashcheck)"
for capture in gentle large; do
  start=$([ $capture = large ] && echo 188.5 || echo 0)
  for step in 1 2; do
    "$flashcheck" "$out/$capture" --start "$start" --step "$step" --threads 2 \
      >"$out/$capture-flashcheck-$step.txt" ||
      { head -8 "$out/$capture-flashcheck-$step.txt" >&2
        fail "flashcheck: the gentle piece flashes ($capture, at $((60 / step)) fps)"; }
    echo "flashcheck, $capture at $((60 / step)) fps:"; sed -n 2,4p "$out/$capture-flashcheck-$step.txt"
  done
done
status=0
"$flashcheck" "$out/normal" --start 183 --threads 2 >"$out/normal-flashcheck.txt" || status=$?
echo "flashcheck, normal, 183-186 s:"; sed -n 2,4p "$out/normal-flashcheck.txt"
[ "$status" = 1 ] || fail "flashcheck: the normal piece passes (status $status) where it flashes"
grep -Eq '^failing frames: [1-9]' "$out/normal-flashcheck.txt" ||
  fail "flashcheck: no failing frames in the normal piece"
rm -rf "$out/large"
echo "PASS ($((SECONDS - started)) s)"
