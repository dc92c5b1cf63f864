#!/usr/bin/env bash
# The Windows build's tests under Wine, one after the other (each starts its own Xvfb, Wine
# prefix and sound server), with a PASS or FAIL line and the time of each, and a closing count.
#   tests/wine/run.sh [VORN_EXE [LINUX_BUILD]]
# VORN_EXE defaults to build-win/vorn.exe, LINUX_BUILD (the Linux program, make_testsong and
# the generated data's build) to build. VORN_WINE_TESTS picks tests (default: all).
# VORN_SKIP_WINE=1 skips them on a developer's machine; in CI (CI=true) they always run, so a
# missing Wine or a broken Windows build fails there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=${1:-${VORN_WIN_EXE:-$root/build-win/vorn.exe}}
build=${2:-$root/build}

if [ -n "${VORN_SKIP_WINE:-}" ] && [ "${VORN_SKIP_WINE}" != 0 ]; then
  if [ "${CI:-}" = true ]; then
    echo "wine: VORN_SKIP_WINE is ignored in CI"
  else
    echo "wine: skipped (VORN_SKIP_WINE=$VORN_SKIP_WINE)"
    exit 0
  fi
fi

export VORN_SOURCE_DIR="$root"
: "${VORN_DATA_DIR:=$root/data}"
export VORN_DATA_DIR
logs="$build/test-output/wine"
mkdir -p "$logs"
passed=0
failed=0
started=$SECONDS
for name in ${VORN_WINE_TESTS:-window dialog single_mode frames music baddata}; do
  begin=$SECONDS
  log="$logs/$name.log"
  if [ ! -f "$exe" ]; then
    echo "no Windows program at $exe (scripts/build-windows)" >"$log"
    status=1
  else
    bash "$here/$name.sh" "$exe" "$build" >"$log" 2>&1
    status=$?
  fi
  if [ $status -eq 0 ]; then
    echo "wine.$name: PASS ($((SECONDS - begin)) s)"
    passed=$((passed + 1))
  else
    echo "wine.$name: FAIL (status $status, $((SECONDS - begin)) s; log: $log)"
    failed=$((failed + 1))
  fi
  grep -v '^PASS$' "$log" | tail -40 | sed 's/^/    /'
done
echo "wine: $((SECONDS - started)) s in all"
echo "wine: $passed passed, $failed failed"
[ $failed -eq 0 ]
