# Shared by the Windows build's tests under Wine (sourced). Each script re-runs itself under an
# Xvfb server of its own, gets a Wine prefix of its own (a copy of a prefix made once per Wine
# version and kept under the build folder), and a PulseAudio server of its own with a null sink,
# so that waveOut plays at the real pace on a machine without a sound card. Every wait is bounded;
# at the end the script ends what it started: vorn.exe by process group, this prefix's wineserver
# (and with it the prefix's service processes), the sound server by pid.
#
# Arguments of every script: $1 vorn.exe, $2 the Linux build folder (make_testsong, the Linux
# program whose frames the Windows frames are compared with). VORN_WINE_ARCH=win32 runs a 32-bit
# vorn.exe in a 32-bit prefix (WINEARCH=win32, Wine's 32-bit loader); the default is win64.
#   wine_begin SCREEN "$@"    re-exec under xvfb-run with -screen 0 SCREEN, then set everything up
set -uo pipefail

wine_begin() {
  local screen=$1
  shift
  if [ -z "${VORN_WINE_INNER:-}" ]; then
    export VORN_WINE_INNER=1
    # A random first display number and no server resets, as the Linux end-to-end tests do.
    exec timeout -k 10 "${VORN_WINE_TEST_LIMIT:-900}" xvfb-run -a -n $((RANDOM % 500 + 1100)) \
      -s "-screen 0 $screen -noreset" bash "$0" "$@"
  fi
  VORN_EXE=$(readlink -f "${1:?path of vorn.exe}")
  LINUX_BUILD=$(readlink -f "${2:?Linux build folder}")
  # A script that runs itself once per screen names each run (its output folder) itself.
  TEST_NAME=${VORN_WINE_RUN_NAME:-$(basename "$0" .sh)}
  : "${VORN_SOURCE_DIR:=$(readlink -f "$(dirname "$0")/../..")}"
  DATA_DIR=$(readlink -f "${VORN_DATA_DIR:-$VORN_SOURCE_DIR/data}")
  OUT="$LINUX_BUILD/test-output/wine/$TEST_NAME"
  rm -rf "$OUT"
  mkdir -p "$OUT"
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorn-wine.XXXXXX")
  VPID=""
  PULSE_PID=""
  OUR_PREFIX=""
  unset WINEPREFIX  # never a prefix of the caller's
  trap wine_cleanup EXIT
  [ -f "$VORN_EXE" ] || fail "no Windows program at $VORN_EXE"
  [ -d "$DATA_DIR" ] || fail "no data folder at $DATA_DIR"
  wine_find
  wine_prefix
  wine_pulse
  # What the display offers for antialiasing (Wine's pixel formats are GLX's): FSAA_TITLE is the
  # display window's title with the defaults.
  source "$VORN_SOURCE_DIR/tests/e2e/support/antialias.bash"
  display_antialias "$LINUX_BUILD"
}

wine_cleanup() {
  if [ -n "${VPID:-}" ]; then kill -KILL -- "-$VPID" 2>/dev/null; wait "$VPID" 2>/dev/null; fi
  VPID=""
  # This prefix is ours alone: ending its server ends every Windows process that runs in it
  # (services.exe, explorer.exe, ...), and nothing else.
  if [ -n "${OUR_PREFIX:-}" ] && [ -d "$OUR_PREFIX" ]; then
    WINEPREFIX="$OUR_PREFIX" timeout 20 "$WINESERVER" -k 2>/dev/null
    WINEPREFIX="$OUR_PREFIX" timeout 20 "$WINESERVER" -w 2>/dev/null
  fi
  OUR_PREFIX=""
  if [ -n "${PULSE_PID:-}" ]; then kill "$PULSE_PID" 2>/dev/null; wait "$PULSE_PID" 2>/dev/null; fi
  PULSE_PID=""
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
}

fail() {
  echo "FAIL ($TEST_NAME): $*" >&2
  if [ -n "${LOG_PREFIX:-}" ] && [ -f "$LOG_PREFIX.stderr" ]; then
    echo "--- stderr of vorn.exe:" >&2
    tail -20 "$LOG_PREFIX.stderr" >&2
  fi
  xwininfo -root -tree 2>/dev/null | grep -F '"VORN' >&2
  exit 1
}

# wine_find: the loader of the program's kind and the server. Debian's wine64 package keeps the
# 64-bit loader out of PATH (its "wine" wrapper asks for the 32-bit half, which a 64-bit program
# does not need); the 32-bit loader comes with wine32 (Debian's i386 architecture).
wine_find() {
  WINE=""
  WINE_ARCH=${VORN_WINE_ARCH:-win64}
  local c candidates
  case $WINE_ARCH in
    win64) candidates=("${VORN_WINE:-}" /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"
                       "$(command -v wine 2>/dev/null)") ;;
    win32) candidates=("${VORN_WINE32:-}" /usr/lib/wine/wine) ;;
    *) fail "VORN_WINE_ARCH is win64 or win32, not '$WINE_ARCH'" ;;
  esac
  for c in "${candidates[@]}"; do
    [ -n "$c" ] && [ -x "$c" ] && { WINE=$c; break; }
  done
  [ -n "$WINE" ] || fail "Wine for $WINE_ARCH is not installed (wine64, wine32:i386: scripts/deps test)"
  # The program must be of the prefix's kind: PE32 in a 32-bit prefix, PE32+ in a 64-bit one
  # (the optional header's magic, 24 bytes after the PE header, whose offset is at 60).
  local header magic
  header=$(od -An -tu4 -j60 -N4 "$VORN_EXE" | tr -d ' ')
  magic=$(od -An -tx2 -j$((header + 24)) -N2 "$VORN_EXE" | tr -d ' ')
  case "$WINE_ARCH:$magic" in
    win64:020b | win32:010b) ;;
    *) fail "$VORN_EXE is not a $WINE_ARCH program (optional header magic ${magic:-none})" ;;
  esac
  WINESERVER=""
  for c in "$(dirname "$WINE")/wineserver64" "$(dirname "$WINE")/wineserver" \
           "$(command -v wineserver 2>/dev/null)"; do
    [ -n "$c" ] && [ -x "$c" ] && { WINESERVER=$c; break; }
  done
  [ -n "$WINESERVER" ] || fail "no wineserver beside $WINE"
  WINE_VERSION=$("$WINE" --version 2>/dev/null | head -1 | tr -c 'A-Za-z0-9.\n-' _)
  [ -n "$WINE_VERSION" ] || fail "$WINE does not run"
  export WINEDEBUG=-all
  # No Mono or Gecko installers (nothing here needs .NET or HTML), no desktop menu entries, and
  # no debugger: a crash ends vorn.exe at once (status 5) instead of waiting in winedbg.
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe="
  export WINEARCH=$WINE_ARCH
}

# wine_prefix: a prefix made with "wineboot -u" once per Wine version (about 15 s) and kept under
# the build folder; each script runs in a copy of it of its own (its modules hard-linked), so
# that scripts never share a wineserver nor change the kept prefix.
wine_prefix() {
  local cache="${VORN_WINE_PREFIX_CACHE:-$LINUX_BUILD/wine-prefix}"
  local template="$cache/$WINE_VERSION"
  [ "$WINE_ARCH" = win64 ] || template="$cache/$WINE_VERSION-$WINE_ARCH"
  mkdir -p "$cache"
  (
    flock -w 300 9 || exit 1
    if [ ! -f "$template/.vorn-ready" ]; then
      rm -rf "$template"
      WINEPREFIX="$template" timeout 300 "$WINE" wineboot -u >"$cache/wineboot-$WINE_ARCH.log" 2>&1 || exit 1
      WINEPREFIX="$template" timeout 60 "$WINESERVER" -w || exit 1
      touch "$template/.vorn-ready"
    fi
  ) 9>"$cache/.lock" || fail "could not make a Wine prefix (see $cache/wineboot-$WINE_ARCH.log)"
  export WINEPREFIX="$WORK/prefix"
  OUR_PREFIX=$WINEPREFIX
  # Hard links need one file system; where the temporary folder is another (a tmpfs /tmp), the
  # script gets a whole copy instead.
  if ! cp -al "$template" "$WINEPREFIX" 2>/dev/null; then
    rm -rf "$WINEPREFIX"
    cp -a "$template" "$WINEPREFIX" || fail "could not copy the Wine prefix"
  fi
  rm -f "$WINEPREFIX/.vorn-ready"
  # Wine writes the registry and its .ini files in place: those get copies of their own. The
  # modules (600+ MB) stay hard links: nothing but "wineboot -u" writes them.
  find "$WINEPREFIX" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.nls' \
      -o -iname '*.sys' -o -iname '*.drv' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' \
      -o -iname '*.tlb' -o -iname '*.ds' \) \
    -exec sh -c 'for f; do cp -p "$f" "$f.vorn-copy" && mv -f "$f.vorn-copy" "$f"; done' sh {} + ||
    fail "could not copy the Wine prefix's settings"
  # One server for the whole script: every start of vorn.exe then skips the server's start-up.
  "$WINESERVER" -p || fail "wineserver did not start"
}

# wine_pulse: a PulseAudio server of our own with a null sink (tests/e2e/support/pulseaudio.bash);
# Wine's sound driver reaches it through PULSE_SERVER. Without it waveOut has no device on this
# machine.
wine_pulse() {
  start_null_pulse "$WORK/pulse" "$OUT/pulseaudio.log"
}

# Windows paths: Wine's Z: drive is the Unix root, so Unix paths are passed as they are.

# start_vorn LABEL [args...]: vorn.exe in its own process group, in folder $RUN_DIR (default: the
# data folder's parent, so that ./data is found); output to $OUT/LABEL.std*.
start_vorn() {
  local label=$1
  shift
  LOG_PREFIX="$OUT/$label"
  : >"$LOG_PREFIX.stderr"
  : >"$LOG_PREFIX.stdout"
  (cd "${RUN_DIR:-$(dirname "$DATA_DIR")}" &&
    exec setsid "$WINE" "$VORN_EXE" "$@" >"$LOG_PREFIX.stdout" 2>"$LOG_PREFIX.stderr") &
  VPID=$!
}

# run_vorn LABEL LIMIT [args...]: runs vorn.exe to its end (killed after LIMIT s); sets STATUS
# (124 on a time-out).
run_vorn() {
  local label=$1 limit=$2
  shift 2
  start_vorn "$label" "$@"
  wait_exit "$limit" nofail
}

# wait_exit SECONDS [nofail]: waits for vorn.exe to end; sets STATUS. On a time-out the group is
# killed and STATUS is 124 (or the test fails, without "nofail").
wait_exit() {
  local limit=$1 mode=${2:-}
  local end=$((SECONDS + limit))
  while kill -0 "$VPID" 2>/dev/null; do
    if [ $SECONDS -ge $end ]; then
      kill -KILL -- "-$VPID" 2>/dev/null
      wait "$VPID" 2>/dev/null
      VPID=""
      STATUS=124
      [ "$mode" = nofail ] && return 0
      fail "vorn.exe did not end within $limit s"
    fi
    sleep 0.2
  done
  wait "$VPID"
  STATUS=$?
  VPID=""
}

# vorn_lines LABEL: vorn.exe's stderr as Linux text (the C runtime writes CRLF) with Windows path
# separators turned into slashes, so that messages compare with the Linux program's.
vorn_lines() {
  tr -d '\r' <"$OUT/$1.stderr" | tr '\\' '/'
}

# window_id TITLE: the id of the visible top-level window with exactly that title, or nothing.
# (xwininfo lists Wine's windows with their titles; xdotool's search misses UTF-8-only titles.)
window_id() {
  xwininfo -root -children 2>/dev/null | grep -F "\"$1\": " | awk '{ print $1; exit }'
}

# wait_window TITLE SECONDS: prints the window's id once it exists; fails after SECONDS or when
# vorn.exe ends first.
wait_window() {
  local title=$1 limit=$2 id
  local end=$((SECONDS + limit))
  while :; do
    id=$(window_id "$title")
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then
      echo "$id"
      return 0
    fi
    [ -n "$VPID" ] && ! kill -0 "$VPID" 2>/dev/null && fail "vorn.exe ended before a window \"$title\" showed"
    [ $SECONDS -lt $end ] || fail "no window \"$title\" within $limit s"
    sleep 0.2
  done
}

# message_box DISPLAY SECONDS: the id of the viewable window titled "VORN" other than the
# display (without antialiasing the display has the box's title).
message_box() {
  local display=$1 limit=$2 id
  local end=$((SECONDS + limit))
  while :; do
    for id in $(xwininfo -root -children 2>/dev/null | grep -F '"VORN": ' | awk '{ print $1 }'); do
      if [ "$((id))" != "$((display))" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then
        echo "$id"
        return 0
      fi
    done
    [ $SECONDS -lt $end ] || fail "no message box within $limit s"
    sleep 0.2
  done
}

# display_after DIALOG TITLE SECONDS: the id of the display window once the dialog's window is
# gone (without antialiasing the display has the dialog's title, "VORN").
display_after() {
  local end=$((SECONDS + 60))
  while xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; do
    [ $SECONDS -lt $end ] || fail "the dialog is still open"
    sleep 0.2
  done
  wait_window "$2" "$3"
}

# press WINDOW KEY: focus the window and press a key in it.
press() {
  timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || timeout 10 xdotool windowfocus "$1" 2>/dev/null
  timeout 10 xdotool key "$2"
}

# The lit picture's box in a screenshot (expect_picture_box), as the Linux tests check it.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/support/picture_box.bash"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/support/pulseaudio.bash"

# region_max FILE WxH+X+Y: the brightest channel value (0..255) in a region of a picture.
region_max() {
  convert "$1" -crop "$2" +repage -format '%[fx:int(255*maxima)]' info:
}

# short_data DIR SECONDS: the data files with a generated song of that many seconds.
short_data() {
  local dir=$1 seconds=$2
  mkdir -p "$dir"
  local f
  for f in "$DATA_DIR"/*; do
    case $f in *.ogg) ;; *) ln -s "$f" "$dir/" ;; esac
  done
  "$LINUX_BUILD/tests/make_testsong" "$dir/lumbrix.ogg" "$seconds" >/dev/null ||
    fail "make_testsong failed"
}

# last_clock LABEL: the song position (ms) of the last VORN_DEBUG_CLOCK reading (a frame's, or
# the one taken when the music stops), or -1.
last_clock() {
  local ms
  ms=$(tr -d '\r' <"$OUT/$1.stderr" | grep -o 'vorn-clock [a-z]* *ms=[0-9]*' | tail -1 | cut -d= -f2)
  echo "${ms:--1}"
}

# wait_clock LABEL MS SECONDS: until the song clock has reached MS (the production plays).
wait_clock() {
  local label=$1 ms=$2 limit=$3
  local end=$((SECONDS + limit))
  until [ "$(last_clock "$label")" -ge "$ms" ]; do
    kill -0 "$VPID" 2>/dev/null || fail "vorn.exe ended before the song reached $ms ms"
    [ $SECONDS -lt $end ] || fail "the song did not reach $ms ms within $limit s"
    sleep 0.3
  done
}
