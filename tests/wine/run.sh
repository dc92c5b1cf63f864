#!/usr/bin/env bash
# The Windows builds' tests under Wine, one after the other (each starts its own Xvfb, Wine
# prefix and sound server), with a PASS or FAIL line and the time of each, and a closing count.
#   tests/wine/run.sh [VORN_EXE [LINUX_BUILD [VORN_EXE32]]]
# VORN_EXE (the 64-bit program) defaults to build-win/vorn.exe, LINUX_BUILD (the Linux program,
# make_testsong and the generated data's build) to build, VORN_EXE32 (the 32-bit program, run
# in a 32-bit prefix) to build-win32/vorn.exe. The 64-bit build runs every test; the 32-bit one
# the tests of what differs between the two (the calling convention of every GL call through a
# pointer, the C runtime's files, the sound thread): frames, a short capture and live play.
# VORN_WINE_TESTS and VORN_WINE32_TESTS pick tests; VORN_WINE_BUILDS picks builds (default:
# "win64 win32").
# VORN_SKIP_WINE=1 skips them on a developer's machine; in CI (CI=true) they always run, so a
# missing Wine or a broken Windows build fails there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=${1:-${VORN_WIN_EXE:-$root/build-win/vorn.exe}}
build=${2:-$root/build}
exe32=${3:-${VORN_WIN32_EXE:-$root/build-win32/vorn.exe}}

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
# run_build LABEL EXE "VAR=VALUE..." TESTS...: the tests of one build with those variables, each
# line named LABEL.TEST.
run_build() {
  local label=$1 program=$2 vars=$3
  shift 3
  local name begin log status run_vars
  local build_started=$SECONDS
  for name in "$@"; do
    begin=$SECONDS
    log="$logs/$name.log"
    run_vars=$vars
    # Another build's run writes its log and pictures under names of its own.
    if [ "$label" != wine ]; then
      log="$logs/$label-$name.log"
      run_vars="$vars VORN_WINE_RUN_NAME=$label-$name"
    fi
    if [ ! -f "$program" ]; then
      echo "no Windows program at $program (scripts/build-windows)" >"$log"
      status=1
    else
      # shellcheck disable=SC2086  # the variables are words without blanks
      env $run_vars bash "$here/$name.sh" "$program" "$build" >"$log" 2>&1
      status=$?
    fi
    if [ $status -eq 0 ]; then
      echo "$label.$name: PASS ($((SECONDS - begin)) s)"
      passed=$((passed + 1))
    else
      echo "$label.$name: FAIL (status $status, $((SECONDS - begin)) s; log: $log)"
      failed=$((failed + 1))
    fi
    grep -v '^PASS$' "$log" | tail -40 | sed 's/^/    /'
  done
  echo "$label: $((SECONDS - build_started)) s for $# tests"
}

for arch in ${VORN_WINE_BUILDS:-win64 win32}; do
  case $arch in
    win64) run_build wine "$exe" "VORN_WINE_ARCH=win64" \
             ${VORN_WINE_TESTS:-window dialog single_mode frames capture music baddata} ;;
    # The 32-bit frames are held to 40 dB of Linux's.
    win32) run_build wine32 "$exe32" "VORN_WINE_ARCH=win32 VORN_WINE_MIN_PSNR=40" \
             ${VORN_WINE32_TESTS:-frames capture play} ;;
    *) echo "wine: VORN_WINE_BUILDS names win64 and win32, not '$arch'"; failed=$((failed + 1)) ;;
  esac
done
echo "wine: $((SECONDS - started)) s in all"
echo "wine: $passed passed, $failed failed"
[ $failed -eq 0 ]
