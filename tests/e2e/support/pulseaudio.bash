# A PulseAudio server of a test's own (its own home, runtime folder and socket) whose only sink is
# a null sink: a sound output on a machine without a sound card, at the real pace. Sourced.
#   start_null_pulse DIR LOG   starts it in DIR, its messages to LOG; sets PULSE_PID and exports
#                              PULSE_SERVER; calls the caller's `fail` if it does not answer
#                              within 20 s. The caller stops it (kill "$PULSE_PID").
start_null_pulse() {
  local dir=$1 log=$2
  mkdir -p "$dir/home"
  (
    export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_RUNTIME_DIR="$dir" \
      PULSE_RUNTIME_PATH="$dir" PULSE_STATE_PATH="$dir/state"
    exec pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
      -L "module-null-sink sink_name=vorn_null rate=44100" \
      -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
      --log-target=stderr --log-level=error >"$log" 2>&1
  ) &
  PULSE_PID=$!
  export PULSE_SERVER="unix:$dir/native"
  local end=$((SECONDS + 20))
  until pactl info >/dev/null 2>&1; do
    kill -0 "$PULSE_PID" 2>/dev/null || fail "pulseaudio did not start: $(cat "$log")"
    [ $SECONDS -lt $end ] || fail "pulseaudio did not answer within 20 s"
    sleep 0.2
  done
}
