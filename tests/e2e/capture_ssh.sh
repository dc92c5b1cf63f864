#!/usr/bin/env bash
# scripts/capture-parallel against a host reached by ssh: an sshd that this script starts on
# 127.0.0.1 (its own config, port, throwaway host key and client key in a temporary folder; the
# remote side's home is a folder of its own, where every remote command starts) and stops on
# every exit. All shards render over ssh, come back with rsync (--return) and are removed there
# (--cleanup); the joined video equals the one-process capture in its frames and sound.
#   capture_ssh.sh VORN BUILD_DIR        (VORN_DATA_DIR: the generated data/)
set -euo pipefail
vorn=$(readlink -f "$1")
out=$(readlink -m "$2")/test-output/capture_ssh
source_dir=${VORN_SOURCE_DIR:-$(readlink -f "$(dirname "$0")/../..")}
rm -rf "$out" && mkdir -p "$out"
export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
state=""
fail() {
  echo "FAIL: $*" >&2
  [ -n "$state" ] && [ -f "$state/sshd.log" ] && { echo "--- sshd.log" >&2; tail -30 "$state/sshd.log" >&2; }
  exit 1
}
sshd=/usr/sbin/sshd  # sshd re-executes itself: it must be started by its absolute path
for program in "$sshd" ssh ssh-keygen parallel rsync; do
  command -v "$program" >/dev/null || fail "$program is missing (bash scripts/deps test)"
done

# ---- the ssh host -----------------------------------------------------------------------------
state=$(mktemp -d /tmp/vorn-ssh.XXXXXX)
stop_sshd() {
  if [ -s "$state/sshd.pid" ]; then
    local pid
    pid=$(cat "$state/sshd.pid")
    # Only the sshd this script started: its command line names this state folder.
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$state"; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$state"
}
trap stop_sshd EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

user=$(id -un)
remote_home=$state/remote-home
mkdir -p "$remote_home"
ssh-keygen -q -t ed25519 -N '' -C vorn-test-host -f "$state/host_key"
ssh-keygen -q -t ed25519 -N '' -C vorn-test-client -f "$state/client_key"
cp "$state/client_key.pub" "$state/authorized_keys"
if [ "$(id -u)" = 0 ]; then
  # As root sshd separates privileges: it needs its empty folder (a booted Debian makes it at
  # start-up, a bare root or chroot may not have it) and the sshd user of openssh-server.
  [ -d /run/sshd ] || { mkdir -p /run/sshd && chmod 755 /run/sshd; }
  id sshd >/dev/null 2>&1 || fail "the user sshd is missing (apt-get install openssh-server)"
fi

# Every remote command (parallel's jobs and rsync's server alike) starts in the remote home, with
# HOME pointing there, as on a machine of its own.
start_sshd() {
  port=$((22000 + RANDOM % 20000))
  cat >"$state/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $state/host_key
PidFile $state/sshd.pid
AuthorizedKeysFile $state/authorized_keys
AllowUsers $user
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
PrintMotd no
LogLevel VERBOSE
ForceCommand cd $remote_home && HOME=$remote_home && export HOME && exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
EOF
  rm -f "$state/sshd.log" "$state/sshd.pid"
  "$sshd" -D -e -f "$state/sshd_config" >"$state/sshd.log" 2>&1 &
  sshd_pid=$!
  for _ in $(seq 1 100); do
    grep -q "Server listening on 127.0.0.1 port $port" "$state/sshd.log" && return 0
    kill -0 "$sshd_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
started_sshd=0
for _ in 1 2 3 4 5; do
  if start_sshd; then started_sshd=1; break; fi
  # A port taken by someone else: try another one.
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
done
[ "$started_sshd" = 1 ] || fail "sshd did not start"
# -D runs in the foreground: the pid file may come late; the stop needs it.
[ -s "$state/sshd.pid" ] || echo "$sshd_pid" >"$state/sshd.pid"

echo "[127.0.0.1]:$port $(cut -d' ' -f1-2 "$state/host_key.pub")" >"$state/known_hosts"
cat >"$state/ssh_config" <<EOF
Host vorn-render
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $state/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $state/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
EOF
export PARALLEL_SSH="ssh -F $state/ssh_config"
[ "$(timeout 30 $PARALLEL_SSH vorn-render pwd 2>&1)" = "$remote_home" ] \
  || fail "ssh to the test host does not land in its home: $(timeout 30 $PARALLEL_SSH vorn-render pwd 2>&1)"

# ---- the capture ------------------------------------------------------------------------------
# Both shard slots on the ssh host, none here: every segment has to come back over rsync.
capture=(--data "$VORN_DATA_DIR" --size 160x90 --fps 10 --start 3.8p --duration 2)
framemd5() { ffmpeg -v error -i "$1" -map 0 -f framemd5 - | grep -v '^#'; }
timeout 600 "$vorn" "${capture[@]}" --capture "$out/ref.mp4" 2>/dev/null || fail "one-process capture"
echo "2/vorn-render" >"$out/hosts"
started=$(date +%s%N)
timeout 600 bash "$source_dir/scripts/capture-parallel" --hosts "$out/hosts" --shards 4 \
  --vorn "$vorn" "$out/ssh.mp4" "${capture[@]}" >"$out/ssh.log" 2>&1 \
  || { cat "$out/ssh.log" >&2; fail "capture-parallel over ssh"; }
took=$((($(date +%s%N) - started) / 1000000))
[ "$(framemd5 "$out/ssh.mp4")" = "$(framemd5 "$out/ref.mp4")" ] \
  || fail "the capture over ssh differs from the one-process capture"
[ "$(framemd5 "$out/ssh.mp4" | grep -c '^0,')" = 20 ] || fail "the capture over ssh does not hold 20 frames"
for i in 0 1 2 3; do grep -q "wrote shard $i/4" "$out/ssh.log" || fail "shard $i/4 did not run"; done
# The shards ran over ssh: each one a session of the test key (besides the check above), and
# rsync brought the segments back; the remote home is empty again and nothing stays here.
logins=$(grep -c "Accepted publickey for $user" "$state/sshd.log" || true)
[ "$logins" -ge 5 ] || fail "only $logins ssh sessions for 4 shards and their copies back"
# Only the cache folder of the remote user's libraries may stay (Mesa 25 keeps its shader cache
# in ~/.cache, as on any machine a user renders on); nothing of the capture, there or elsewhere.
left=$(ls -A "$remote_home" | grep -vx '.cache' || true)
[ -z "$left" ] || fail "the remote home keeps $(echo $left)"
segments_left=$(find "$remote_home" -name 'vorn-*-seg*' | head -3)
[ -z "$segments_left" ] || fail "the remote home keeps segments: $(echo $segments_left)"
[ ! -e "$out/.ssh.mp4.parallel" ] || fail "the segments were not removed here"
echo "capture over ssh: ok (4 shards on 127.0.0.1:$port, $logins ssh sessions, the join in $took ms in all)"
