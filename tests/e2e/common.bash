# Shared by the end-to-end scripts: a private data folder, the program in its own process
# group, bounded waits. Every wait has a limit; whatever is left is killed by process group.
# Arguments of every script: $1 the vorn program, $2 the build folder.
set -euo pipefail
VORN=${1:?path of vorn}
BUILD=${2:?build folder}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorn-e2e.XXXXXX")
VORN_PGID=
# The disk driver plays at the real pace and writes what it plays: once its file grows, the
# music has started, and so has the main loop.
export SDL_AUDIODRIVER=disk

cleanup() {
  if [ -n "$VORN_PGID" ]; then kill -KILL -- "-$VORN_PGID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/*.err; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# make_data DIR SECONDS: the generated data files (when they exist) with a song of the given
# length in place of the real one, so that runs are short and the song's end is reachable.
make_data() {
  local dir=$1 seconds=$2
  mkdir -p "$dir"
  if [ -d "${VORN_DATA_DIR:-}" ]; then
    for f in "$VORN_DATA_DIR"/*; do [ -e "$f" ] && ln -sf "$f" "$dir/"; done
  fi
  rm -f "$dir/lumbrix.ogg"
  sox -q -n -r 44100 -c 2 "$dir/lumbrix.ogg" synth "$seconds" sine 110 sine 220 gain -6
}

# start_vorn NAME ARGS...: starts vorn in a process group of its own; stderr to $WORK/NAME.err.
start_vorn() {
  local name=$1
  shift
  SDL_DISKAUDIOFILE="$WORK/$name.pcm" setsid "$VORN" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  VORN_NAME=$name
  VORN_PID=$!
  VORN_PGID=$VORN_PID
}

# wait_vorn SECONDS: waits for the started vorn to end; sets VORN_STATUS (124 on time-out,
# after which the group is killed).
wait_vorn() {
  local limit=$1 waited=0
  while kill -0 "$VORN_PID" 2>/dev/null; do
    if [ "$waited" -ge $((limit * 10)) ]; then
      kill -KILL -- "-$VORN_PGID" 2>/dev/null || true
      wait "$VORN_PID" 2>/dev/null || true
      VORN_STATUS=124
      VORN_PGID=
      return
    fi
    # a zombie counts as ended
    [ "$(awk '{ print $3 }' "/proc/$VORN_PID/stat" 2>/dev/null)" = Z ] && break
    sleep 0.1
    waited=$((waited + 1))
  done
  VORN_STATUS=0
  wait "$VORN_PID" || VORN_STATUS=$?
  VORN_PGID=
}

expect_status() {
  local want=$1 what=$2
  [ "$VORN_STATUS" = "$want" ] || fail "$what: status $VORN_STATUS, expected $want"
}

# cpu_ticks PID: user + system clock ticks the process has used.
cpu_ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# wait_playing SECONDS: until the music plays (the start-up is over).
wait_playing() {
  local limit=$1 waited=0
  until [ -s "$WORK/$VORN_NAME.pcm" ]; do
    kill -0 "$VORN_PID" 2>/dev/null || fail "vorn ended during the start-up"
    [ "$waited" -lt $((limit * 10)) ] || fail "the music did not start within $limit s"
    sleep 0.1
    waited=$((waited + 1))
  done
}

# expect_drawing: in the main loop frames come back to back, so the program keeps using the
# processor, where during the start-up pause it sleeps. (Under X much of a frame's work is the
# server's, so the program's own share can be small: the bound is low but well above an idle
# process's zero.)
expect_drawing() {
  local before after
  before=$(cpu_ticks "$VORN_PID")
  sleep 2
  after=$(cpu_ticks "$VORN_PID")
  [ $((after - before)) -ge 4 ] || fail "no frames drawn: $((after - before)) ticks in 2 s"
}
