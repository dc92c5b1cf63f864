#!/usr/bin/env bash
# The browser build's tests: the folder scripts/build-web wrote, served on 127.0.0.1 and opened
# in Debian's headless chromium through playwright-core, and in Debian's firefox-esr through
# puppeteer-core (npm, both pinned by package-lock.json here). Firefox gets a window on an Xvfb
# display of its own (800x600, its screen) and a PulseAudio server of its own with a null sink.
#   tests/web/run.sh [FOLDER [LINUX_BUILD]]
# FOLDER defaults to dist/vorn-<version>-web, LINUX_BUILD to build/ (its vorn gives the frames
# and error lines the page is held to, its make_testsong the bad-data songs).
# VORN_WEB_TESTS="dialog play early devices trouble frames baddata nowebgl noaa file firefox app screen
# pixels refit pace" picks some (default: all); "app" is tests/web/app.mjs (the manifest, the
# worker, offline play, the dialog on phones), VORN_APP_TESTS picks among its cases; "screen",
# "pixels", "refit" and "pace" are tests/web/screen.mjs (the screen recorded while the page plays,
# device pixels on a phone, the buffer re-fitted while playing, the pixel ratio following the pace).
# Screenshots, frames and the PSNR table go to LINUX_BUILD/test-output/web/.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
version=$(sed -n 's/^project(vorn VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
DIST=$(readlink -f "${1:-$root/dist/vorn-$version-web}")
BUILD=$(readlink -f "${2:-$root/build}")
DATA="${VORN_DATA_DIR:-$root/data}"
OUT="$BUILD/test-output/web"
TESTS=" ${VORN_WEB_TESTS:-dialog play early devices trouble frames baddata nowebgl noaa file firefox app screen pixels refit pace} "
fail() { echo "web: FAIL: $*"; echo "web: 0 passed, 1 failed"; exit 1; }
[ -f "$DIST/index.html" ] && [ -f "$DIST/vorn.wasm" ] || fail "no browser build in $DIST (scripts/build-web)"
[ -x "$BUILD/vorn" ] || fail "no Linux program in $BUILD"
command -v chromium >/dev/null || fail "no chromium (scripts/deps test)"
rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d)
XVFB_PID="" PULSE_PID=""
cleanup() {
  [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Firefox: WebGL only in a window (an X display), sound only with a sound server.
if [[ "$TESTS" == *" firefox "* ]]; then
  command -v firefox-esr >/dev/null || fail "no firefox-esr (scripts/deps test)"
  for display in $(shuf -i 200-700 -n 20); do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
    if kill -0 "$XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$display" ]; then
      export DISPLAY=":$display"
      break
    fi
    XVFB_PID=""
  done
  [ -n "$XVFB_PID" ] || fail "Xvfb did not start: $(cat "$OUT/xvfb.log")"
  source "$root/tests/e2e/support/pulseaudio.bash"
  start_null_pulse "$WORK/pulse" "$OUT/pulseaudio.log"
fi

# playwright-core and puppeteer-core, exactly as the lock file pins them.
if [ ! -f "$here/node_modules/.package-lock.json" ] ||
   ! cmp -s <(sed -n '/"node_modules\//,$p' "$here/package-lock.json") \
             <(sed -n '/"node_modules\//,$p' "$here/node_modules/.package-lock.json"); then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) || fail "npm ci in $here"
fi

# The Linux program's frames at the positions the page renders.
if [[ "$TESTS" == *" frames "* || "$TESTS" == *" firefox "* ]]; then
  for t in 1.5p 2.02p 4.6p 12.0625p 25.5p; do
    SDL_VIDEODRIVER=offscreen timeout -k 5 300 "$BUILD/vorn" --frame "$t" --size 640x360 \
      --out "$OUT/linux-$t.png" --data "$DATA" 2>"$OUT/linux-$t.stderr" ||
      fail "the Linux program failed at $t: $(tail -1 "$OUT/linux-$t.stderr")"
  done
fi

# The bad-data table: a folder of data files per case, and the Linux program's error line on
# each failing case, its folder written as the page's (data/).
table=""
if [[ "$TESTS" == *" baddata "* ]]; then
  source "$root/tests/e2e/support/baddata_table.bash"
  MAKE_SONG="$BUILD/tests/make_testsong"
  [ -x "$MAKE_SONG" ] || fail "missing $MAKE_SONG"
  FIX="$WORK/fixtures"
  baddata_fixtures "$DATA" "$FIX" "$BUILD/test-output/e2e/baddata-cache" "$MAKE_SONG" >/dev/null
  table="$WORK/baddata.tsv"
  : >"$table"
  while read -r -u 3 sect CASE files fixture expect t regex; do
    d="$WORK/cases/$CASE"
    mkdir -p "$d"
    cp -l "$DATA"/* "$d"/ 2>/dev/null || cp "$DATA"/* "$d"/
    baddata_prepare "$d" "$files" "$fixture" "$FIX"
    line=""
    if [ "$expect" = fail ]; then
      SDL_VIDEODRIVER=offscreen timeout -k 5 180 "$BUILD/vorn" --frame "$t" --out "$WORK/linux.png" \
        --size 160x90 --data "$d" >/dev/null 2>"$WORK/linux.stderr"
      line=$(grep '^VORN: ' "$WORK/linux.stderr" | head -1)
      [ -n "$line" ] || fail "the Linux program gave no error line on $CASE"
      line=${line//"$d/"/data/}
    fi
    printf '%s\t%s\t%s\t%s\n' "$CASE" "$expect" "$t" "$line" >>"$table"
  done 3< <(baddata_file_cases)
fi

# The page's tests, then the app's; the last line counts both ("web: N passed, M failed", which
# scripts/test reads).
status=0
if [[ "$TESTS" != " app " ]]; then
  VORN_WEB_TESTS="$TESTS" timeout -k 10 2400 node "$here/page.mjs" "$DIST" "$OUT" "$WORK/cases" $table |
    tee "$WORK/page.log"
  status=${PIPESTATUS[0]}
  [ $status -eq 124 ] && echo "web: FAIL: the page's tests did not end in 2400 s" && echo "web: 0 passed, 1 failed"
fi
if [[ "$TESTS" == *" app "* ]]; then
  timeout -k 10 600 node "$here/app.mjs" "$DIST" "$OUT" | tee "$WORK/app.log"
  app=${PIPESTATUS[0]}
  [ $app -eq 124 ] && echo "web app: FAIL: the app's tests did not end in 600 s" | tee -a "$WORK/app.log"
  [ $app -ne 0 ] && status=$app
  counts() { sed -n "s/^$1: \([0-9]*\) passed, \([0-9]*\) failed\$/\1 \2/p" "$2" 2>/dev/null | tail -1; }
  read -r page_passed page_failed <<<"$(counts web "$WORK/page.log")"
  read -r app_passed app_failed <<<"$(counts 'web app' "$WORK/app.log")"
  # A run that ended before its count is one failure.
  [ -n "$app_passed" ] || { app_passed=0 app_failed=1; }
  if [[ "$TESTS" != " app " && -z "$page_passed" ]]; then page_passed=0 page_failed=1; fi
  echo "web: $(( ${page_passed:-0} + app_passed )) passed, $(( ${page_failed:-0} + app_failed )) failed"
fi
# The screen as a viewer sees it (screen.mjs: headed chromium on an Xvfb display of its own);
# the last line then counts the page's, the app's and these together.
if [[ "$TESTS" == *" screen "* || "$TESTS" == *" pixels "* || "$TESTS" == *" refit "* || "$TESTS" == *" pace "* ]]; then
  VORN_WEB_TESTS="$TESTS" timeout -k 10 300 node "$here/screen.mjs" "$DIST" "$OUT" | tee "$WORK/screen.log"
  screen=${PIPESTATUS[0]}
  [ $screen -eq 124 ] && echo "screen: FAIL: the screen's tests did not end in 300 s"
  [ $screen -ne 0 ] && status=$screen
  tally() { sed -n "s/^$1: \([0-9]*\) passed, \([0-9]*\) failed\$/\1 \2/p" "$2" 2>/dev/null | tail -1; }
  all_passed=0 all_failed=0
  add() {  # a part that ran and ended before its count is one failure
    local p f
    read -r p f <<<"$(tally "$1" "$2")"
    [ -n "$p" ] || { p=0 f=1; }
    all_passed=$((all_passed + p)) all_failed=$((all_failed + f))
  }
  [[ "$TESTS" != " app " ]] && add web "$WORK/page.log"
  [[ "$TESTS" == *" app "* ]] && add 'web app' "$WORK/app.log"
  add screen "$WORK/screen.log"
  echo "web: $all_passed passed, $all_failed failed"
fi
exit $status
