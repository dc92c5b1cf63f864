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

FILES="title.jpg darkener.jpg spiral2.jpg b1.jpg b2.jpg b3.jpg b4.jpg b5.jpg b6.jpg corona.jpg
magflow.jpg dustalpha.jpg dustdiskm.jpg quen_04c.jpg quen_05a.jpg dustcolor.jpg dustalpha2.jpg
lumbrix.ogg"
for f in $FILES; do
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

if section missing; then
echo "== each data file missing in turn"
for f in $FILES; do
  CASE="missing-$f"
  d=$(fresh "$CASE")
  rm -f "$d/$f"
  frame "$d"
  expect_fail "error opening file: .*/$f\$"
done
fi

if section pictures; then
echo "== damaged and odd pictures"
J="$WORK/jpegs"
mkdir -p "$J"
: >"$J/empty.jpg"
head -c "$(($(stat -c %s "$DATA/b3.jpg") / 2))" "$DATA/b3.jpg" >"$J/truncated.jpg"
printf 'This is a text file, not a picture.\n' >"$J/text.jpg"
convert "$DATA/b3.jpg" -colorspace Gray -type Grayscale "$J/grey.jpg"
convert "$DATA/b3.jpg" -colorspace CMYK "$J/cmyk.jpg"
convert "$DATA/b3.jpg" -interlace Plane "$J/progressive.jpg"
convert -size 1x1 xc:'#ff8040' "$J/one.jpg"
convert "$DATA/b3.jpg" -resize 300x200! "$J/npot.jpg"
convert "$DATA/quen_04c.jpg" -resize 300x300! "$J/atlas-npot.jpg"
convert "$DATA/quen_05a.jpg" -resize 128x128! "$J/alpha-128.jpg"
convert "$DATA/quen_05a.jpg" -colorspace Gray -type Grayscale "$J/alpha-grey.jpg"
if [ ! -s "$CACHE/big.jpg" ]; then
  convert -size 8192x8192 gradient:'#204080-#f0c060' -quality 70 "$CACHE/big.jpg"
fi
identify "$J/grey.jpg" | grep -q Gray || echo "note: grey fixture is not greyscale"
identify -verbose "$J/progressive.jpg" | grep -q 'Interlace: JPEG' || echo "note: not progressive"

# picture_case NAME FILE FIXTURE play|fail [REGEX]
picture_case() {
  CASE=$1
  local d
  d=$(fresh "$CASE")
  put "$d" "$2" "$3"
  frame "$d"
  if [ "$4" = play ]; then expect_play "$OUT/$CASE.png"; else expect_fail "$5"; fi
}
picture_case jpeg-empty b3.jpg "$J/empty.jpg" fail 'error decoding image .*/b3\.jpg: .*[Ee]mpty'
picture_case jpeg-truncated b3.jpg "$J/truncated.jpg" fail 'error decoding image .*/b3\.jpg: '
picture_case jpeg-text b3.jpg "$J/text.jpg" fail 'error decoding image .*/b3\.jpg: .*JPEG'
picture_case jpeg-cmyk b3.jpg "$J/cmyk.jpg" fail 'error decoding image .*/b3\.jpg: CMYK'
picture_case jpeg-grey b3.jpg "$J/grey.jpg" play
picture_case jpeg-progressive b3.jpg "$J/progressive.jpg" play
picture_case jpeg-1x1 b3.jpg "$J/one.jpg" play
picture_case jpeg-npot b3.jpg "$J/npot.jpg" play
picture_case jpeg-8192 title.jpg "$CACHE/big.jpg" play
picture_case atlas-empty quen_04c.jpg "$J/empty.jpg" fail 'error decoding image .*/quen_04c\.jpg: '
picture_case atlas-cmyk dustalpha2.jpg "$J/cmyk.jpg" fail 'error decoding image .*/dustalpha2\.jpg: CMYK'
picture_case atlas-grey-alpha quen_05a.jpg "$J/alpha-grey.jpg" play
CASE=atlas-npot  # both pictures 300x300: equal sizes, but not powers of two
d=$(fresh "$CASE")
put "$d" quen_04c.jpg "$J/atlas-npot.jpg"
put "$d" quen_05a.jpg "$J/atlas-npot.jpg"
frame "$d"
expect_fail 'blur atlas: picture .*/quen_04c\.jpg is 300x300, its sides must be powers of two'
picture_case atlas-alpha-size quen_05a.jpg "$J/alpha-128.jpg" fail \
  'alpha picture .*/quen_05a\.jpg is 128x128 but colour picture .*/quen_04c\.jpg is 256x256'
fi

if section songs; then
echo "== damaged and odd songs"
S="$WORK/songs"
mkdir -p "$S"
: >"$S/empty.ogg"
head -c "$(($(stat -c %s "$DATA/lumbrix.ogg") / 2))" "$DATA/lumbrix.ogg" >"$S/truncated.ogg"
head -c 200000 /dev/urandom >"$S/noise.ogg"
sox -n -r 44100 -c 2 "$S/wave.wav" synth 2 sine 440 2>/dev/null
"$MAKE_SONG" "$S/mono.ogg" 40 44100 1
"$MAKE_SONG" "$S/48k.ogg" 40 48000 2
"$MAKE_SONG" "$S/short.ogg" 3 44100 2
if [ ! -s "$CACHE/long.ogg" ]; then "$MAKE_SONG" "$CACHE/long.ogg" 1230 22050 1; fi

song_case() {  # song_case NAME FIXTURE play|fail [REGEX] [T]
  CASE=$1
  local d
  d=$(fresh "$CASE")
  put "$d" lumbrix.ogg "$2"
  frame "$d" "${5:-30}"
  if [ "$3" = play ]; then expect_play "$OUT/$CASE.png"; else expect_fail "$4"; fi
}
song_case song-empty "$S/empty.ogg" fail 'Unknown file format: .*/lumbrix\.ogg$'
song_case song-truncated "$S/truncated.ogg" fail 'Error loading file: .*/lumbrix\.ogg$'
song_case song-noise "$S/noise.ogg" fail 'Unknown file format: .*/lumbrix\.ogg$'
song_case song-wav "$S/wave.wav" fail 'Unknown file format: .*/lumbrix\.ogg$'
song_case song-mono "$S/mono.ogg" play
song_case song-48k "$S/48k.ogg" play
song_case song-short "$S/short.ogg" play "" 1
song_case song-long "$CACHE/long.ogg" play "" 1200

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
