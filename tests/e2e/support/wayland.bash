# Shared by the Wayland end-to-end tests (sourced, not run by ctest): a headless sway of its own
# for the program, screenshots with grim, keys with wtype; the same sway's XWayland for X11
# clients. sway runs as an unprivileged user (nobody, when the tests run as root) with its own
# 0700 XDG_RUNTIME_DIR, as a desktop session does; vorn runs as that user too (XWayland lets in
# the user who started it).
#   wayland_e2e_begin "$@"   checks the tools (status 77 when one is missing), sets VORN, BUILD,
#                            OUT, DATA_DIR, TEST_NAME
#   sway_start W H COLOUR    a headless sway with one output of W x H pixels on a plain COLOUR
#   start_vorn LABEL ENV... -- ARGS...   vorn in the session
set -uo pipefail

wayland_e2e_begin() {
  VORN=$(readlink -f "$1")
  BUILD=$(readlink -f "$2")
  TEST_NAME=$(basename "$0" .sh)
  OUT="$BUILD/test-output/e2e"
  mkdir -p "$OUT"
  : "${VORN_SOURCE_DIR:=$(readlink -f "$(dirname "$0")/../..")}"
  DATA_DIR=$(readlink -f "${VORN_DATA_DIR:-$VORN_SOURCE_DIR/data}")
  SESSION=$(mktemp -d "${TMPDIR:-/tmp}/vorn-wayland.XXXXXX")
  chmod 755 "$SESSION"
  # vorn runs as the session's user, who may not reach the build and its data (a clone under
  # /root): a copy of both in the session's folder, readable by everyone.
  if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$SESSION/app"
    cp "$VORN" "$SESSION/app/vorn"
    cp -rL "$DATA_DIR" "$SESSION/app/data"
    chmod -R a+rX "$SESSION/app"
    VORN=$SESSION/app/vorn
    DATA_DIR=$SESSION/app/data
  fi
  VPID=""
  COMPOSITOR_PID=""
  KEYBOARD_PID=""
  trap wayland_e2e_cleanup EXIT
}

# need TOOL...: skips the test (status 77) with the reason when a tool is missing.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || {
      echo "SKIP: $tool is not installed (scripts/deps test installs it)"
      exit 77
    }
  done
}

wayland_e2e_cleanup() {
  if [ -n "$VPID" ] && kill -0 "$VPID" 2>/dev/null; then
    kill -KILL -- "-$VPID" 2>/dev/null
    wait "$VPID" 2>/dev/null
  fi
  VPID=""
  if [ -n "$COMPOSITOR_PID" ]; then
    kill -TERM -- "-$COMPOSITOR_PID" 2>/dev/null
    local waited=0
    while kill -0 "$COMPOSITOR_PID" 2>/dev/null && [ $waited -lt 50 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -KILL -- "-$COMPOSITOR_PID" 2>/dev/null
    wait "$COMPOSITOR_PID" 2>/dev/null
  fi
  COMPOSITOR_PID=""
  if [ -n "$KEYBOARD_PID" ]; then
    kill "$KEYBOARD_PID" 2>/dev/null
    wait "$KEYBOARD_PID" 2>/dev/null
  fi
  KEYBOARD_PID=""
  rm -rf "$SESSION"
}

fail() {
  echo "FAIL ($TEST_NAME): $*" >&2
  if [ -n "${LOG_PREFIX:-}" ] && [ -f "$LOG_PREFIX.stderr" ]; then
    echo "--- stderr of vorn:" >&2
    tail -20 "$LOG_PREFIX.stderr" >&2
  fi
  if [ -f "$SESSION/compositor.log" ]; then
    echo "--- the compositor's log:" >&2
    tail -10 "$SESSION/compositor.log" >&2
  fi
  exit 1
}

# The session's user: nobody when the tests run as root, else the user running them.
if [ "$(id -u)" -eq 0 ]; then
  SESSION_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  SESSION_USER=()
fi

# sway_start W H COLOUR: a headless sway (software rendering, no input devices) with one output
# of W x H pixels whose background is COLOUR (#rrggbb), windows without borders, XWayland on.
# Sets WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK for the tools, and SESSION_DISPLAY.
sway_start() {
  local width=$1 height=$2 colour=$3
  mkdir -p "$SESSION/run"
  chmod 700 "$SESSION/run"
  [ ${#SESSION_USER[@]} -eq 0 ] || chown nobody:nogroup "$SESSION/run"
  # XWayland makes its socket in /tmp/.X11-unix: a folder made by the unprivileged user alone
  # would shut every other user's X server out of it.
  [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
  cat >"$SESSION/sway.conf" <<EOF
output HEADLESS-1 mode ${width}x$height bg $colour solid_color
default_border none
default_floating_border none
focus_follows_mouse no
xwayland enable
exec sh -c 'echo "\$DISPLAY" > "\$XDG_RUNTIME_DIR/x-display"'
EOF
  chmod 644 "$SESSION/sway.conf"
  setsid "${SESSION_USER[@]}" env -i PATH="$PATH" HOME="$SESSION/run" \
    XDG_RUNTIME_DIR="$SESSION/run" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$SESSION/sway.conf" >"$SESSION/compositor.log" 2>&1 &
  COMPOSITOR_PID=$!
  export XDG_RUNTIME_DIR="$SESSION/run"
  local end=$((SECONDS + 30)) socket
  until socket=$(ls "$SESSION/run" 2>/dev/null | grep -m1 '^wayland-[0-9]*$') &&
    [ -s "$SESSION/run/x-display" ]; do
    kill -0 "$COMPOSITOR_PID" 2>/dev/null || fail "sway ended at its start"
    [ $SECONDS -lt $end ] || fail "sway did not start within 30 s"
    sleep 0.1
  done
  export WAYLAND_DISPLAY=$socket
  SWAYSOCK=$(ls "$SESSION"/run/sway-ipc.*.sock | head -1)
  export SWAYSOCK
  SESSION_DISPLAY=$(cat "$SESSION/run/x-display")
  # A headless seat has no keyboard until wtype makes one, and SDL 2.26 crashes inside
  # libxkbcommon when a keyboard's keymap first reaches a window it has already opened: one
  # virtual keyboard is held for the whole session, from before vorn starts, and each wtype
  # after it only types.
  wtype -s 3600000 &
  KEYBOARD_PID=$!
  sleep 0.3
}

# sway_output W H: the output's size from now on.
sway_output() {
  swaymsg output HEADLESS-1 mode "$1x$2" >/dev/null || fail "sway refused the output size $1x$2"
}

# start_vorn LABEL ENV... -- ARGS...: vorn in the session, in its own process group, in the
# folder above data/, with the given environment; output to $OUT/TEST-LABEL.std*.
start_vorn() {
  local label=$1
  shift
  local environment=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    environment+=("$1")
    shift
  done
  shift
  LOG_PREFIX="$OUT/$TEST_NAME-$label"
  # Emptied here, before the waits below read them: an earlier run's lines would pass for this
  # run's until the background shell opened them.
  : >"$LOG_PREFIX.stdout"
  : >"$LOG_PREFIX.stderr"
  (cd "$(dirname "$DATA_DIR")" &&
    exec setsid "${SESSION_USER[@]}" env HOME="$SESSION/run" XDG_RUNTIME_DIR="$SESSION/run" \
      SDL_AUDIODRIVER=dummy VORN_DEBUG_CLOCK=1 "${environment[@]}" "$VORN" "$@" \
      >"$LOG_PREFIX.stdout" 2>"$LOG_PREFIX.stderr") &
  VPID=$!
}

# wait_view NAME SECONDS: until sway shows a window named NAME (its title).
wait_view() {
  local name=$1 end=$((SECONDS + $2))
  until swaymsg -t get_tree | grep -q "\"name\": \"$name\""; do
    kill -0 "$VPID" 2>/dev/null || fail "vorn ended before its window '$name' showed"
    [ $SECONDS -lt $end ] || fail "no window '$name' within $2 s"
    sleep 0.2
  done
}

# wait_frames SECONDS: until the main loop has drawn three frames (the song plays).
wait_frames() {
  local end=$((SECONDS + $1))
  local frames
  while frames=$(grep -c '^vorn-clock ms=' "$LOG_PREFIX.stderr" 2>/dev/null); [ "${frames:-0}" -lt 3 ]; do
    kill -0 "$VPID" 2>/dev/null || fail "vorn ended before the song played"
    [ $SECONDS -lt $end ] || fail "the song did not play within $1 s"
    sleep 0.3
  done
}

# shot_when_lit LABEL SHOT: a screenshot of the output once its middle third is bright (the
# title, from 1.5 patterns on).
shot_when_lit() {
  local label=$1 shot=$2 tries=0 size
  while :; do
    grim "$shot" || fail "$label: grim took no screenshot"
    size=$(identify -format '%wx%h' "$shot")
    [ "$(region_max "$shot" "${size%x*}x$((${size#*x} / 3))+0+$((${size#*x} / 3))")" -gt 100 ] &&
      break
    tries=$((tries + 1))
    [ $tries -lt 10 ] || fail "$label: the picture is black ($shot)"
    sleep 1
  done
}

# region_max FILE WxH+X+Y: the brightest channel value (0..255) in a region of a picture.
region_max() {
  convert "$1" -crop "$2" +repage -format '%[fx:int(255*maxima)]' info:
}

# quit_playing SECONDS KEYS...: Escape (sent by the command KEYS...) until vorn ends; expects
# status 0.
quit_playing() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  while kill -0 "$VPID" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "vorn did not end on Escape within $limit s"
    "$@" >/dev/null 2>&1
    sleep 1
  done
  wait "$VPID"
  STATUS=$?
  VPID=""
  [ "$STATUS" -eq 0 ] || fail "vorn ended with status $STATUS after Escape"
}

# The lit picture's box in a screenshot (expect_picture_box).
source "$(dirname "${BASH_SOURCE[0]}")/picture_box.bash"
