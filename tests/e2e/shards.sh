#!/usr/bin/env bash
# Captures split into shards: four shards joined equal a one-process capture (a folder: the same
# PNG bytes and song; an .mp4: the same decoded frames and sound), a shard rendered twice gives
# the same bytes, and bad segment sets are refused without writing anything. (--jobs, which
# renders without segments: capture_jobs.sh.)
#   shards.sh VORN BUILD_DIR        (VORN_DATA_DIR: the generated data/)
set -euo pipefail
source "$(dirname "$0")/support/video.bash"
source "$(dirname "$0")/support/offline.bash"
offline_setup shards "$1" "$2"
cd "$out"
# 30 frames at 10 fps from just before the first particle frame (pattern 4, frame 296 of this
# grid). Shards are interleaved: shard 3 renders that frame itself (296 = 281 + 15), the others
# come to the frames after it without it, so both ways of setting up the particle spin table run.
capture=(--size 160x90 --fps 10 --start 3.8p --duration 3)
framemd5() { ffmpeg -v error -i "$1" -map 0 -f framemd5 - | grep -v '^#'; }

timeout 600 "$vorn" "${data[@]}" --capture ref/ "${capture[@]}" 2>/dev/null || fail "capture to a folder"
timeout 600 "$vorn" "${data[@]}" --capture ref.mp4 "${capture[@]}" 2>/dev/null || fail "capture to .mp4"
for i in 0 1 2 3; do
  timeout 600 "$vorn" "${data[@]}" --capture "seg$i" --shard "$i/4" "${capture[@]}" 2>"seg$i.err" \
    || { cat "seg$i.err" >&2; fail "shard $i/4"; }
done
grep -q "ETA" seg0.err || fail "a shard shows no progress"
# Interleaved shards: 30 frames in four, shard i holding one in four from the capture's i-th.
for i in 0 1 2 3; do grep '^frames=\|^frame-step=' "seg$i/manifest"; done | tr '\n' ' ' |
  grep -qx 'frames=281+8 frame-step=4 frames=282+8 frame-step=4 frames=283+7 frame-step=4 frames=284+7 frame-step=4 ' \
  || fail "shard frames: $(cat seg*/manifest | grep '^frame')"
[ "$(ls seg1 | tr '\n' ' ')" = "frame000001.zst frame000005.zst frame000009.zst frame000013.zst frame000017.zst frame000021.zst frame000025.zst frame000029.zst manifest " ] \
  || fail "segment 1 holds $(ls seg1 | tr '\n' ' ')"

# 1. Rendering a shard again gives the same bytes, manifest included.
timeout 600 "$vorn" "${data[@]}" --capture again2 --shard 2/4 "${capture[@]}" 2>/dev/null
diff -r seg2 again2 >/dev/null || fail "shard 2/4 rendered twice differs"

# 2. The joins equal the one-process captures (segments in any order).
timeout 600 "$vorn" "${data[@]}" --join joined/ seg0 seg1 seg2 seg3 2>/dev/null || fail "join to a folder"
diff -r ref joined >/dev/null || fail "the joined folder differs from the one-process capture"
timeout 600 "$vorn" "${data[@]}" --join joined.mp4 seg3 seg1 seg0 seg2 2>/dev/null || fail "join to .mp4"
[ "$(framemd5 joined.mp4)" = "$(framemd5 ref.mp4)" ] || fail "joined.mp4's frames or sound differ"
[ "$(framemd5 joined.mp4 | grep -c '^0,')" = 30 ] || fail "joined.mp4 does not hold 30 frames"
expect_tagged joined.mp4

# 3. Bad segment sets: refused with the segment named, status 1, nothing written.
cp -r seg1 damaged1 && printf 'x' >>damaged1/frame000009.zst
cp -r seg1 lacking1 && rm lacking1/frame000013.zst
# A whole frame of the segment in another frame's place: it reads as a picture, and only the
# digest tells (a video's is checked as it is encoded: found at the end, the video removed).
cp -r seg1 swapped1 && cp seg1/frame000013.zst swapped1/frame000009.zst
cp -r seg1 manifest1 && sed -i 's/^fps=10$/fps=1O/' manifest1/manifest
cp -r seg1 shifted1 && sed -i 's/^frames=282+8$/frames=281+8/' shifted1/manifest
cp -r seg1 short1 && sed -i 's/^frames=282+8$/frames=282+7/' short1/manifest
cp -r seg1 step1 && sed -i 's/^frame-step=4$/frame-step=2/' step1/manifest
cp -r seg1 format1 && sed -i '1s/.*/vorn-segment 1/' format1/manifest
cp -r seg1 format3 && sed -i '1s/.*/vorn-segment 3/' format3/manifest
cp -r seg1 lz4frames1 && sed -i 's/^frame-format=.*/frame-format=rgb24-lz4/' lz4frames1/manifest
mkdir -p notasegment && touch notasegment/frame000007.zst
timeout 600 "$vorn" "${data[@]}" --capture foreign3 --shard 3/4 --size 160x90 --fps 10 --start 3.8p \
  --duration 3.1 2>/dev/null || fail "foreign shard"
# Other data files: the same pictures with another song.
mkdir -p otherdata && for f in "$VORN_DATA_DIR"/*; do ln -sf "$f" otherdata/; done
rm otherdata/lumbrix.ogg && sox -q -n -r 44100 -c 2 otherdata/lumbrix.ogg synth 60 sine 110
refusals=(
  "seg0 seg1 seg3|shard 2/4 is missing"
  "seg0 seg1 seg2 seg2 seg3|segments seg2 and seg2 are both shard 2/4"
  "seg0 damaged1 seg2 seg3|segment damaged1 is damaged: its frames do not match"
  "seg0 lacking1 seg2 seg3|segment lacking1 is damaged: frame000013.zst is missing"
  "seg3 swapped1 seg0 seg2|segment swapped1 is damaged: its frames do not match"
  "seg0 manifest1 seg2 seg3|segment manifest1: its manifest is damaged"
  "seg0 shifted1 seg2 seg3|segment shifted1 (shard 1/4) starts at frame 281, the shard at frame 282"
  "seg0 short1 seg2 seg3|segment short1 (shard 1/4) holds 7 frames, the shard 8: frames are missing"
  "seg0 step1 seg2 seg3|segment step1 (shard 1/4) holds one frame in 2, a shard of 4 one in 4"
  "seg0 format1 seg2 seg3|segment format1: it is a segment of format 1 (PNG frames, made by an older vorn), which this vorn cannot join: render its shard again"
  "seg0 format3 seg2 seg3|segment format3: it is a segment of format 3, which this vorn (format 2) cannot join"
  "seg0 lz4frames1 seg2 seg3|segment lz4frames1: its frames are stored as rgb24-lz4, which this vorn cannot read"
  "seg0 seg1 seg2 notasegment|segment notasegment: it has no manifest"
  "seg0 seg1 seg2 nowhere|segment nowhere: cannot open it"
  "seg0 seg1 seg2 foreign3|segment foreign3 does not belong with seg0: its duration is"
  "--data otherdata seg0 seg1 seg2 seg3|segment seg0 was rendered from other data files than otherdata"
)
for entry in "${refusals[@]}"; do
  read -ra given <<<"${entry%%|*}"
  want=${entry#*|}
  for target in refused.mp4 refused/; do
    rm -rf refused.mp4 refused
    status=0
    if [ "${given[0]}" = --data ]; then
      timeout 600 "$vorn" --data "${given[1]}" --join "$target" "${given[@]:2}" 2>refused.err || status=$?
    else
      timeout 600 "$vorn" "${data[@]}" --join "$target" "${given[@]}" 2>refused.err || status=$?
    fi
    [ "$status" = 1 ] || fail "join of '${given[*]}' into $target: status $status, expected 1"
    grep -qF "VORN: $want" refused.err || fail "join of '${given[*]}': '$(cat refused.err)', expected '$want'"
    [ ! -e refused.mp4 ] && [ ! -e refused ] || fail "join of '${given[*]}' wrote $target"
  done
done
# A frame that matches its digest but is no picture (a shard's disk failing as it was written):
# found only while encoding, it fails the join by name, with no video and no temporary song left.
cp -r seg1 unreadable1 && head -c 10 seg1/frame000009.zst >unreadable1/frame000009.zst
digest=$(for n in $(seq 1 4 29); do
  name=$(printf 'frame%06d.zst' "$n")
  printf '%s\0%d:' "$name" "$(stat -c %s "unreadable1/$name")"
  cat "unreadable1/$name"
done | sha256sum | cut -d' ' -f1)
sed -i "s/^frames-digest=.*/frames-digest=sha256:$digest/" unreadable1/manifest
[ -z "$(temp_songs)" ] || fail "temporary songs in $TMPDIR before the joins: $(temp_songs)"
for target in unreadable.mp4 unreadable/; do
  status=0
  timeout 600 "$vorn" "${data[@]}" --join "$target" seg0 unreadable1 seg2 seg3 2>unreadable.err || status=$?
  [ "$status" = 1 ] || fail "join with an unreadable frame into $target: status $status, expected 1"
  grep -q "^VORN: cannot read unreadable1/frame000009.zst" unreadable.err \
    || fail "join with an unreadable frame: '$(grep VORN unreadable.err)'"
done
[ ! -e unreadable.mp4 ] || fail "join with an unreadable frame left its video"
grep -q "(9 of 30 frames written to unreadable/)" unreadable.err || fail "the folder's account: '$(grep VORN unreadable.err)'"
[ "$(ls unreadable | grep -c '^frame')" = 9 ] || fail "the folder does not hold the 9 frames before"
[ -z "$(temp_songs)" ] || fail "join with an unreadable frame left a temporary song: $(temp_songs)"

status=0
timeout 60 "$vorn" "${data[@]}" --join x.mp4 seg0 seg1 seg2 seg3 --fps 10 2>refused.err || status=$?
[ "$status" = 2 ] && grep -q "takes --fps from the segments' manifests" refused.err || fail "--join with --fps"
status=0
timeout 60 "$vorn" "${data[@]}" --capture x/ --shard 4/4 2>refused.err || status=$?
[ "$status" = 2 ] && grep -q "is not I/N" refused.err || fail "--shard 4/4 accepted"

echo "shards: ok"
