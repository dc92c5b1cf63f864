#!/usr/bin/env bash
# --jobs N: worker processes take short ranges of frames from a queue, in order, and send the
# frames to the parent, which encodes them as the prefix completes. The result equals the
# one-process capture (a folder: the same PNG bytes and song; a video: the same decoded frames
# and sound) for any number of workers; nothing but OUT is written; a worker that dies fails the
# capture by name, leaving no broken video and no process; Ctrl+C and SIGTERM stop it as they
# stop a capture.
#   capture_jobs.sh VORN BUILD_DIR        (VORN_DATA_DIR: the generated data/)
set -euo pipefail
source "$(dirname "$0")/support/video.bash"
vorn=$(readlink -f "$1")
out=$2/test-output/capture_jobs
rm -rf "$out" && mkdir -p "$out"
cd "$out"
data=(--data "$VORN_DATA_DIR")
export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
fail() { echo "FAIL: $*" >&2; exit 1; }
# 30 frames at 10 fps from just before the first particle frame (pattern 4, frame 296 of this
# grid): the workers' ranges are a few frames each, so each worker renders ranges apart from
# one another, on both sides of the frame that fills the particle spin table.
capture=(--size 160x90 --fps 10 --start 3.8p --duration 3)
framemd5() { ffmpeg -v error -i "$1" -map 0 -f framemd5 - | grep -v '^#'; }

timeout 600 "$vorn" "${data[@]}" --capture ref/ "${capture[@]}" 2>/dev/null || fail "capture to a folder"
timeout 600 "$vorn" "${data[@]}" --capture ref.mp4 "${capture[@]}" 2>/dev/null || fail "capture to .mp4"

# 1. Exactness, and the queue as it handed the ranges out: every frame once and in order, in
#    more ranges than workers, none longer than a second (10 frames), every worker given some.
for jobs in 1 2 3; do
  mkdir -p "run$jobs" && cd "run$jobs"
  VORN_DEBUG_JOBS=1 timeout 600 "$vorn" "${data[@]}" --capture jobs/ --jobs $jobs "${capture[@]}" \
    2>folder.err || { cat folder.err >&2; fail "--jobs $jobs to a folder"; }
  diff -r ../ref jobs >/dev/null || fail "--jobs $jobs: the folder differs from the one-process capture"
  timeout 600 "$vorn" "${data[@]}" --capture jobs.mp4 --jobs $jobs "${capture[@]}" 2>video.err \
    || { cat video.err >&2; fail "--jobs $jobs to .mp4"; }
  [ "$(framemd5 jobs.mp4)" = "$(framemd5 ../ref.mp4)" ] || fail "--jobs $jobs: the video's frames or sound differ"
  expect_tagged jobs.mp4
  grep -q "capture, $jobs jobs .*ETA" video.err || fail "--jobs $jobs shows no progress"
  # Nothing beside OUT: no segments, no frames on the disk.
  [ "$(ls -A)" = "$(printf 'folder.err\njobs\njobs.mp4\nvideo.err')" ] || fail "--jobs $jobs left files: $(ls -A)"
  grep -o 'vorn-jobs worker=[0-9]* frames=[0-9]*+[0-9]*' folder.err | awk -v jobs=$jobs -v first=281 -v count=30 '
    { split($2, w, "="); split($3, f, "[=+]"); worker[w[2]] = 1; ranges++
      if (f[2] != first + done) { print "range " f[2] "+" f[3] " after " done " frames"; bad = 1 }
      if (f[3] < 1 || f[3] > 10) { print "range of " f[3] " frames"; bad = 1 }
      done += f[3] }
    END { if (done != count) { print done " frames handed out, not " count; bad = 1 }
          if (ranges <= jobs) { print ranges " ranges for " jobs " workers"; bad = 1 }
          if (length(worker) != jobs) { print length(worker) " of " jobs " workers given frames"; bad = 1 }
          exit bad }' || fail "--jobs $jobs: the queue's ranges"
  cd ..
done

# 2. A worker that dies part-way (killed outright): status 1 naming it, the unfinished video
#    removed, the other worker and the encoder gone.
set -m
"$vorn" "${data[@]}" --capture killed.mp4 --jobs 2 --size 160x90 --fps 10 --duration 60 2>killed.err &
pid=$!
set +m
for _ in $(seq 1 240); do grep -q "[1-9][0-9]*/600 frames" killed.err 2>/dev/null && break; sleep 0.25; done
worker=$(ps -o pid=,pgid=,comm= --ppid "$pid" | awk -v g="$pid" '$2 == g && $3 == "vorn" { print $1; exit }')
[ -n "$worker" ] || fail "no worker process of the --jobs run"
kill -KILL "$worker"
status=0
timeout 120 tail --pid="$pid" -f /dev/null || kill -KILL -- "-$pid"
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "a worker killed: status $status, expected 1"
grep -Eq '^VORN: worker [01]/2 failed \(signal 9\); killed.mp4 removed' killed.err \
  || fail "a worker killed: '$(grep '^VORN' killed.err)'"
[ ! -e killed.mp4 ] || fail "a worker killed: the unfinished video stays"
[ -z "$(pgrep -g "$pid" 2>/dev/null)" ] || fail "a worker killed: processes of the run are left"
sleep 1
[ -z "$(pgrep -f 'ffmpeg.*killed.mp4')" ] || fail "a worker killed: ffmpeg is left"

# 3. Stopping a --jobs capture: Ctrl+C (SIGINT to the process group) during a capture to a
#    video, SIGTERM to the parent alone during a capture to a folder. Status 128 + the signal;
#    a video holds the frames from the start that were made (the sound cut to match) or is
#    removed, a folder holds them; no worker keeps running.
stop_jobs() {  # SIGNAL TARGET(group|process) OUT STATUS
  local signal=$1 target=$2 stopped=$3 want=$4
  rm -rf "$stopped"
  set -m
  "$vorn" "${data[@]}" --capture "$stopped" --jobs 2 --size 160x90 --fps 10 --duration 60 2>stop.err &
  local pid=$!
  set +m
  for _ in $(seq 1 240); do grep -q "[1-9][0-9]*/600 frames" stop.err 2>/dev/null && break; sleep 0.25; done
  sleep 1
  if [ "$target" = group ]; then kill "-$signal" -- "-$pid"; else kill "-$signal" "$pid"; fi
  local status=0
  timeout 120 tail --pid="$pid" -f /dev/null || kill -KILL -- "-$pid"
  wait "$pid" || status=$?
  [ "$status" = "$want" ] || fail "SIG$signal to the $target: status $status, expected $want"
  local line kept
  line=$(grep '^VORN: ' stop.err)
  [ "$(grep -c '^VORN: ' stop.err)" = 1 ] || fail "SIG$signal to the $target: more than one line: $line"
  if [[ "$line" =~ holds\ the\ first\ ([0-9]+)\ of\ 600\ frames ]]; then
    kept=${BASH_REMATCH[1]}
    local frames seconds
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
      -of csv=p=0 "$stopped")
    [ "$frames" = "$kept" ] || fail "the stopped video has $frames frames, the message says $kept"
    seconds=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$stopped")
    awk -v s="$seconds" -v k="$kept" 'BEGIN { exit !(s > k / 10 - 0.1 && s < k / 10 + 0.1) }' \
      || fail "the stopped video's sound lasts $seconds s for $kept frames"
  elif [[ "$line" =~ $stopped\ removed ]]; then
    [ ! -e "$stopped" ] || fail "said removed, but the video is there"
  elif [[ "$line" =~ interrupted:\ ([0-9]+)\ of\ 600\ frames\ written\ to\ $stopped ]]; then
    kept=${BASH_REMATCH[1]}
    [ "$(ls "$stopped" | grep -c '^frame.*\.png$')" = "$kept" ] || fail "the folder does not hold $kept frames"
    [ "$kept" = 0 ] || identify "$stopped/$(printf 'frame%06d.png' $((kept - 1)))" >/dev/null 2>&1 \
      || fail "the last frame kept is not a whole picture"
    # The frames kept are the one-process capture's frames.
    if [ "$kept" != 0 ]; then
      timeout 600 "$vorn" "${data[@]}" --capture prefix/ --size 160x90 --fps 10 \
        --duration "$(awk -v k="$kept" 'BEGIN { print k / 10 }')" 2>/dev/null || fail "capture of the prefix"
      diff -r --exclude=song.wav prefix "$stopped" >/dev/null || fail "the frames kept differ from a capture's"
    fi
    [ -s "$stopped/song.wav" ] || fail "the stopped folder has no song.wav"
  else
    fail "SIG$signal to the $target: no clear interruption line: '$line'"
  fi
  [ -z "$(pgrep -g "$pid" 2>/dev/null)" ] || fail "processes of the --jobs run are left"
  echo "SIG$signal to the $target: $line"
}
stop_jobs INT group stopped.mp4 130
stop_jobs TERM process stopped/ 143
echo "capture_jobs: ok"
