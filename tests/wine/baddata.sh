#!/usr/bin/env bash
# The bad-data table's file cases (tests/e2e/support/baddata_table.bash, the same table the Linux
# program meets) with vorn.exe --frame under Wine: the table's statuses and one "VORN: " line
# naming the file and the problem, the same line word for word as the Linux program's on the same
# files; never a crash, a hang or a status 0 after a failure.
# BADDATA_SECTIONS picks sections (missing pictures songs; default: all).
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/../e2e/support/baddata_table.bash"
: "${VORN_WINE_TEST_LIMIT:=1500}"  # about 40 runs of vorn.exe and 24 of the Linux program
wine_begin 640x480x24 "$@"

MAKE_SONG="$LINUX_BUILD/tests/make_testsong"
[ -x "$MAKE_SONG" ] || fail "missing $MAKE_SONG"
LINUX_VORN="$LINUX_BUILD/vorn"
[ -x "$LINUX_VORN" ] || fail "no Linux program at $LINUX_VORN"
CACHE="$LINUX_BUILD/test-output/e2e/baddata-cache"  # shared with the Linux test's slow fixtures
FIX="$WORK/fixtures"
baddata_fixtures "$DATA_DIR" "$FIX" "$CACHE" "$MAKE_SONG" >/dev/null
SECTIONS=" ${BADDATA_SECTIONS:-missing pictures songs} "

cases=0
failures=0
bad() {
  echo "FAIL [$CASE]: $*"
  vorn_lines "$CASE" | tail -8 | sed 's/^/    /'
  failures=$((failures + 1))
}

while read -r -u 3 sect CASE files fixture expect t regex; do
  [[ "$SECTIONS" == *" $sect "* ]] || continue
  cases=$((cases + 1))
  d="$WORK/cases/$CASE"
  mkdir -p "$d"
  cp -l "$DATA_DIR"/* "$d"/ 2>/dev/null || cp "$DATA_DIR"/* "$d"/
  baddata_prepare "$d" "$files" "$fixture" "$FIX"
  png="$OUT/$CASE.png"
  run_vorn "$CASE" 180 --frame "$t" --out "$png" --size 160x90 --data "$d"
  # The Linux program on the same case: its error line, word for word.
  linux_line=""
  if [ "$expect" = fail ]; then
    SDL_VIDEODRIVER=offscreen timeout -k 5 180 "$LINUX_VORN" --frame "$t" --out "$WORK/linux.png" \
      --size 160x90 --data "$d" >/dev/null 2>"$OUT/$CASE.linux.stderr"
    linux_status=$?
    linux_line=$(grep '^VORN: ' "$OUT/$CASE.linux.stderr" | head -1)
  fi
  rm -rf "$d"
  lines=$(vorn_lines "$CASE" | grep -c '^VORN: ')
  if vorn_lines "$CASE" | grep -qiE 'unhandled (exception|page fault)|terminate called|abnormal program'; then
    bad "a crash report (status $STATUS)"
  elif [ "$STATUS" -ne 0 ] && [ "$STATUS" -ne 1 ]; then
    bad "status $STATUS (124: a hang; else a crash)"
  elif [ "$expect" = play ]; then
    if [ "$STATUS" -ne 0 ]; then bad "status $STATUS, expected 0"
    elif [ "$lines" -ne 0 ]; then bad "an error or warning line"
    elif [ ! -s "$png" ]; then bad "no picture written"
    elif [ "$(convert "$png" -format '%[fx:int(255*maxima)]' info:)" -le 16 ]; then bad "the picture is black"
    else echo "ok   $CASE: plays"
    fi
  else
    if [ "$STATUS" -ne 1 ]; then bad "status $STATUS, expected 1"
    elif [ "$lines" -ne 1 ]; then bad "$lines error lines on stderr, expected one"
    elif ! vorn_lines "$CASE" | grep '^VORN: ' | grep -qE "$regex"; then
      bad "error line does not match /$regex/"
    elif [ "$linux_status" -ne 1 ] || [ "$(vorn_lines "$CASE" | grep '^VORN: ')" != "$linux_line" ]; then
      bad "the Linux program says (status $linux_status): $linux_line"
    else echo "ok   $CASE: $(vorn_lines "$CASE" | grep '^VORN: ' | sed "s|$WORK/cases/||g")"
    fi
  fi
done 3< <(baddata_file_cases)

echo "$cases cases, $failures failed"
[ "$cases" -gt 0 ] || fail "no case ran"
[ "$failures" -eq 0 ] || fail "$failures of $cases cases failed"
echo "PASS"
