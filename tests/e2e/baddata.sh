#!/usr/bin/env bash
# Bad data, end to end: the real program against damaged, missing or odd data files.
#   baddata.sh VORN BUILD_DIR        (VORN_DATA_DIR: the generated data/)
#
# Every case either plays (status 0, a picture or a played song) or ends with status 1 and one
# "VORN: " line on stderr naming the file and the problem: never a crash, a hang, a sanitizer
# report, or status 0 after a failure. Offline (--frame, a short --capture) for most cases, a
# few live runs under Xvfb with the dummy audio driver. Every run is bounded in time.
set -uo pipefail

if [ -z "${VORN_E2E_INNER:-}" ]; then
  export VORN_E2E_INNER=1
  # A random first display number: other programs on this machine may be starting servers too.
  exec timeout -k 10 880 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
    bash "$0" "$@"
fi

VORN=$(readlink -f "$1")
BUILD=$(readlink -f "$2")
: "${VORN_SOURCE_DIR:=$(readlink -f "$(dirname "$0")/../..")}"
DATA="${VORN_DATA_DIR:-$VORN_SOURCE_DIR/data}"
MAKE_SONG="$BUILD/tests/make_testsong"
OUT="$BUILD/test-output/e2e/baddata"
CACHE="$BUILD/test-output/e2e/baddata-cache"  # slow fixtures (the large picture, the long song)
rm -rf "$OUT"
mkdir -p "$OUT" "$CACHE"
WORK=$(mktemp -d)
VPID=""
cleanup() {
  if [ -n "$VPID" ] && kill -0 "$VPID" 2>/dev/null; then kill -KILL -- "-$VPID" 2>/dev/null; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
export SDL_AUDIODRIVER=dummy

source "$(dirname "$0")/support/baddata_table.bash"
for f in $BADDATA_FILES; do
  [ -f "$DATA/$f" ] || { echo "no generated data: $DATA/$f missing (build the 'data' target)"; exit 1; }
done
[ -x "$MAKE_SONG" ] || { echo "missing $MAKE_SONG"; exit 1; }

# BADDATA_SECTIONS picks sections when working on one (default: all).
SECTIONS=" ${BADDATA_SECTIONS:-missing pictures songs folder live} "
section() { [[ "$SECTIONS" == *" $1 "* ]]; }
FAILURES=0
CASES=0
bad() {
  echo "FAIL [$CASE]: $*"
  echo "  stderr:"
  sed 's/^/    /' "$OUT/$CASE.stderr" | tail -8
  FAILURES=$((FAILURES + 1))
}

# A fresh copy of data/ for one case (hard links: replaced files are removed first, never
# written through, so the real data/ is never touched).
fresh() {
  local dir="$WORK/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -l "$DATA"/* "$dir"/ 2>/dev/null || cp "$DATA"/* "$dir"/
  echo "$dir"
}
put() {  # put DIR FILE SOURCE: replace one data file
  rm -f "$1/$2"
  cp "$3" "$1/$2"
}

# run LIMIT ARGS...: vorn in its own process group, bounded; sets STATUS (124: timed out).
run() {
  local limit=$1
  shift
  CASES=$((CASES + 1))
  setsid timeout -k 5 "$limit" "$VORN" "$@" >"$OUT/$CASE.stdout" 2>"$OUT/$CASE.stderr" &
  VPID=$!
  wait "$VPID"
  STATUS=$?
  VPID=""
}

# No crash, no sanitizer or runtime report, no hang, whatever the outcome.
sane() {
  case $STATUS in
    124 | 137) bad "did not end in time"; return 1 ;;
    0 | 1) ;;
    *) bad "ended with status $STATUS (a crash or a signal)"; return 1 ;;
  esac
  if grep -qE 'AddressSanitizer|LeakSanitizer|runtime error|Segmentation|Aborted|terminate called' \
      "$OUT/$CASE.stderr"; then
    bad "a sanitizer or runtime report"
    return 1
  fi
  return 0
}

# expect_fail REGEX: status 1 and exactly one "VORN: " line, matching REGEX (the file and the problem).
expect_fail() {
  sane || return
  [ "$STATUS" -eq 1 ] || { bad "status $STATUS, expected 1"; return; }
  local lines
  lines=$(grep -c '^VORN: ' "$OUT/$CASE.stderr")
  [ "$lines" -eq 1 ] || { bad "$lines error lines on stderr, expected one"; return; }
  grep '^VORN: ' "$OUT/$CASE.stderr" | grep -qE "$1" || bad "error line does not match /$1/"
}

# expect_play PNG: status 0, no error or warning line, the picture written and not all black.
expect_play() {
  sane || return
  [ "$STATUS" -eq 0 ] || { bad "status $STATUS, expected 0"; return; }
  if grep -q '^VORN: ' "$OUT/$CASE.stderr"; then bad "an error or warning line"; return; fi
  [ -s "$1" ] || { bad "no picture written"; return; }
  local peak
  peak=$(convert "$1" -format '%[fx:int(255*maxima)]' info:)
  [ "$peak" -gt 16 ] || bad "the picture is black"
}

frame() {  # frame DIR [T]: one small frame offline
  run 120 --frame "${2:-30}" --out "$OUT/$CASE.png" --size 160x90 --data "$1"
}

FIX="$WORK/fixtures"
if section pictures || section songs || section live; then baddata_fixtures "$DATA" "$FIX" "$CACHE" "$MAKE_SONG"; fi
S="$FIX/songs"

# The table's file cases (shared with the Windows program's test under Wine).
while read -r -u 3 sect CASE files fixture expect t regex; do
  section "$sect" || continue
  d=$(fresh "$CASE")
  baddata_prepare "$d" "$files" "$fixture" "$FIX"
  frame "$d" "$t"
  if [ "$expect" = play ]; then expect_play "$OUT/$CASE.png"; else expect_fail "$regex"; fi
done 3< <(baddata_file_cases)

if section songs; then
# A capture past the end of a short song: it stops at the song's end (2.5 s of 3), frames and
# sound complete.
CASE=capture-short-song
d=$(fresh "$CASE")
put "$d" lumbrix.ogg "$S/short.ogg"
run 180 --capture "$OUT/$CASE/" --size 160x90 --fps 10 --start 0.5 --duration 10 --data "$d"
if sane; then
  if [ "$STATUS" -ne 0 ]; then
    bad "status $STATUS"
  else
    n=$(ls "$OUT/$CASE"/*.png 2>/dev/null | wc -l)
    [ "$n" -ge 24 ] && [ "$n" -le 26 ] || bad "$n frames for the 2.5 s left of the song"
  fi
fi
fi

if section folder; then
echo "== the data folder itself"
CASE=data-is-a-file
: >"$WORK/plainfile"
frame "$WORK/plainfile"
expect_fail 'error opening file: .*/plainfile/title\.jpg$'
CASE=data-missing
frame "$WORK/no-such-folder"
expect_fail 'error opening file: .*/no-such-folder/title\.jpg$'
CASE=data-unreadable
d=$(fresh "$CASE")
chmod 000 "$d"
# root reads everything: drop to an unprivileged user for this one.
if [ "$(id -u)" -eq 0 ]; then
  chmod o+rx "$WORK" "$OUT"
  chmod o+rwx "$OUT"
  CASES=$((CASES + 1))
  setsid timeout -k 5 120 setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$VORN" --frame 30 --out "$OUT/$CASE.png" --size 160x90 --data "$d" \
    >"$OUT/$CASE.stdout" 2>"$OUT/$CASE.stderr"
  STATUS=$?
else
  frame "$d"
fi
expect_fail "error opening file: .*/$CASE/title\\.jpg\$"
chmod 755 "$d"
fi

if section live; then
echo "== live runs (Xvfb, dummy audio)"
# live_run LIMIT ARGS...: vorn in a window; a fatal error's box is answered with Return.
live_run() {
  local limit=$1
  shift
  CASES=$((CASES + 1))
  setsid "$VORN" --no-dialog --windowed --mode 320x240 --no-fsaa "$@" \
    >"$OUT/$CASE.stdout" 2>"$OUT/$CASE.stderr" &
  VPID=$!
  local end=$((SECONDS + limit)) box
  while kill -0 "$VPID" 2>/dev/null && [ $SECONDS -lt $end ]; do
    if grep -q '^VORN: ' "$OUT/$CASE.stderr"; then
      # SDL's message box has no class (the display window's is "vorn"); xdotool's search
      # misses its UTF-8 title, xwininfo does not.
      box=$(xwininfo -root -tree | awk '/"VORN": \(\)/ {print $1; exit}')
      [ -n "$box" ] && xdotool windowfocus "$box" key Return 2>/dev/null
    fi
    sleep 0.5
  done
  if kill -0 "$VPID" 2>/dev/null; then
    kill -KILL -- "-$VPID" 2>/dev/null
    wait "$VPID" 2>/dev/null
    STATUS=124
  else
    wait "$VPID"
    STATUS=$?
  fi
  VPID=""
}
CASE=live-short-song  # plays to the song's end, which ends the program: status 0
d=$(fresh "$CASE")
put "$d" lumbrix.ogg "$S/short.ogg"
live_run 90 --data "$d"
if sane; then
  [ "$STATUS" -eq 0 ] || bad "status $STATUS, expected 0 at the song's end"
  grep -q '^VORN: ' "$OUT/$CASE.stderr" && bad "an error line"
fi
CASE=live-missing-picture
d=$(fresh "$CASE")
rm -f "$d/magflow.jpg"
live_run 90 --data "$d"
expect_fail 'error opening file: .*/magflow\.jpg$'
CASE=live-song-not-ogg
d=$(fresh "$CASE")
put "$d" lumbrix.ogg "$S/wave.wav"
live_run 90 --data "$d"
expect_fail 'Unknown file format: .*/lumbrix\.ogg$'
CASE=live-mono-48k
d=$(fresh "$CASE")
"$MAKE_SONG" "$S/mono48.ogg" 3 48000 1
put "$d" lumbrix.ogg "$S/mono48.ogg"
live_run 90 --data "$d"
if sane; then
  [ "$STATUS" -eq 0 ] || bad "status $STATUS, expected 0 at the song's end"
fi
fi

echo "$CASES cases, $FAILURES failed"
[ "$FAILURES" -eq 0 ]
