#!/usr/bin/env bash
# scripts/capture-parallel with GNU parallel on this machine (the login ":" of an ssh login
# file, two job slots): four shards and the join here equal a one-process capture, frame for
# frame and in its song, and the segments are gone afterwards.
#   capture_parallel.sh VORN BUILD_DIR        (VORN_DATA_DIR: the generated data/)
set -euo pipefail
vorn=$(readlink -f "$1")
out=$(readlink -m "$2")/test-output/capture_parallel
source_dir=${VORN_SOURCE_DIR:-$(readlink -f "$(dirname "$0")/../..")}
rm -rf "$out" && mkdir -p "$out"
export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
fail() { echo "FAIL: $*" >&2; exit 1; }

capture=(--data "$VORN_DATA_DIR" --size 160x90 --fps 10 --start 3.8p --duration 2)
timeout 600 "$vorn" "${capture[@]}" --capture "$out/ref/" 2>/dev/null || fail "one-process capture"
echo "2/:" >"$out/hosts"
started=$(date +%s%N)
timeout 600 bash "$source_dir/scripts/capture-parallel" --hosts "$out/hosts" --shards 4 \
  --vorn "$vorn" "$out/parallel/" "${capture[@]}" >"$out/parallel.log" 2>&1 \
  || { cat "$out/parallel.log" >&2; fail "capture-parallel"; }
took=$((($(date +%s%N) - started) / 1000000))
diff -r "$out/ref" "$out/parallel" >/dev/null || fail "the parallel capture differs from the one-process capture"
[ "$(ls "$out/parallel" | grep -c '^frame.*\.png$')" = 20 ] || fail "the parallel capture does not hold 20 frames"
for i in 0 1 2 3; do grep -q "wrote shard $i/4" "$out/parallel.log" || fail "shard $i/4 did not run"; done
[ ! -e "$out/.parallel.parallel" ] || fail "the segments were not removed"
echo "capture-parallel: ok (4 shards on 2 slots and the join in $took ms)"
