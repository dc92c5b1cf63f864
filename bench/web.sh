#!/usr/bin/env bash
# The browser build against the native program, in one run, and what a viewer downloads:
#   - the timedemo at 640x360: the page's ?timedemo&size=640x360 (in Debian's headless chromium,
#     WebGL on SwiftShader) and `vorn --timedemo --size 640x360` (Mesa llvmpipe), fps and ratio
#     (goal: the page at least half the native fps)
#   - the folder's download size: program (vorn.js + vorn.wasm) and data, raw and gzipped
#     (goal: program + data <= 8 MB)
#   - the start-up, Run pressed once the page is ready (its figure at 100 %: the download, then
#     the precalc and warm-up it runs while the dialog shows): Run to the black frame (the first
#     swap after the precalc; goal <= 0.3 s) and Run to the first frame of the piece (the first
#     swap after the music started: the black frame's two-second pause included; goal <= 2 s
#     more than the first)
#
#   bench/web.sh [--duration S] [--split] [FOLDER [VORN]]
# --duration S: the first S seconds of the song instead of the whole of it (both timedemos).
# --split: the page's timedemo once more with ?readback, whose split of a frame (scene,
#   layers+glow, rest) waits for the drawing as the native one does (WebGL's finish does not);
#   its fps are lower than the plain run's, which the ratio is taken from.
# FOLDER defaults to dist/vorn-<version>-web (scripts/build-web), VORN to build/vorn.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
duration="" split=""
while [ $# -gt 0 ]; do
  case $1 in
    --duration) duration=$2; shift 2 ;;
    --split) split=split; shift ;;
    *) break ;;
  esac
done
version=$(sed -n 's/^project(vorn VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
folder=$(readlink -f "${1:-$root/dist/vorn-$version-web}")
vorn=$(readlink -f "${2:-$root/build/vorn}")
[ -f "$folder/vorn.wasm" ] || { echo "bench/web.sh: no browser build in $folder (scripts/build-web)" >&2; exit 1; }
[ -x "$vorn" ] || { echo "bench/web.sh: no native program $vorn" >&2; exit 1; }
if [ ! -d "$root/tests/web/node_modules/playwright-core" ]; then
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$root/bench/web.mjs" "$folder" "$vorn" "$root/data" "$duration" "$split"
