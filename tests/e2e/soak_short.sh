#!/usr/bin/env bash
# A shortened soak (scripts/soak --seconds 30): across the song's wrap with --loop, no GL error,
# the scratch pool free between frames, resident memory flat after the wrap.
#   soak_short.sh VORN BUILD_DIR        (VORN_DATA_DIR: the generated data/)
set -euo pipefail
here=$(dirname "$0")
build=$(readlink -f "$2")
data=${VORN_DATA_DIR:-$(readlink -f "$here/../..")/data}
exec timeout -k 10 600 bash "$here/../../scripts/soak" --seconds 30 --build "$build" --data "$data"
