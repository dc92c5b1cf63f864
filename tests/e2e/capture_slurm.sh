#!/usr/bin/env bash
# scripts/capture-slurm on a single-node Slurm cluster that this script starts (munged,
# slurmctld, slurmd as root, without systemd, in a temporary folder, on loopback ports of its
# own) and stops by their pid files on every exit: a short capture as a 4-task job array plus
# the dependent join equals a one-process capture, frame for frame and in its song.
#   capture_slurm.sh VORN BUILD_DIR        (VORN_DATA_DIR: the generated data/)
set -euo pipefail
vorn=$(readlink -f "$1")
out=$(readlink -m "$2")/test-output/capture_slurm
source_dir=${VORN_SOURCE_DIR:-$(readlink -f "$(dirname "$0")/../..")}
rm -rf "$out" && mkdir -p "$out"
export SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY || true
fail() {
  echo "FAIL: $*" >&2
  for f in "$state"/*.log "$out"/.slurm.slurm/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}
# slurmd starts jobs as their users: a cluster of one machine needs root.
if [ "$(id -u)" != 0 ]; then
  echo "capture-slurm: skipped (the test cluster's daemons need root)"
  exit 77
fi
for program in munged slurmctld slurmd sbatch; do
  command -v "$program" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$program" >/dev/null || { echo "FAIL: $program is missing (bash scripts/deps test)" >&2; exit 1; }
done

# ---- the cluster ------------------------------------------------------------------------------
state=$(mktemp -d /tmp/vorn-slurm.XXXXXX)
stop_cluster() {
  for daemon in slurmd slurmctld munged; do
    if [ -s "$state/$daemon.pid" ]; then
      pid=$(cat "$state/$daemon.pid")
      # Only the daemon this script started: its command line names this state folder.
      if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$state"; then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
      fi
    fi
  done
  rm -rf "$state"
}
trap stop_cluster EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$state/spool" "$state/ctld" "$state/munge"
chmod 700 "$state" "$state/munge"
dd if=/dev/urandom of="$state/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$state/munge/munge.key"
munged --force --key-file="$state/munge/munge.key" --socket="$state/munge/socket" \
  --pid-file="$state/munged.pid" --log-file="$state/munged.log" --seed-file="$state/munge/seed" \
  || fail "munged did not start"

node=$(hostname -s)
port=$((21000 + RANDOM % 20000))
cpus=$(nproc)
cat >"$state/slurm.conf" <<EOF
ClusterName=vorntest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$state/munge/socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/spool
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd.log
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=vorn Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$state/slurm.conf
slurmctld -i -f "$SLURM_CONF" || fail "slurmctld did not start"
slurmd -f "$SLURM_CONF" || fail "slurmd did not start"
for _ in $(seq 1 100); do
  sinfo -h -o %T 2>/dev/null | grep -qx idle && break
  sleep 0.2
done
sinfo -h -o %T | grep -qx idle || fail "the node did not come up: $(sinfo 2>&1)"

# ---- the capture ------------------------------------------------------------------------------
capture=(--data "$VORN_DATA_DIR" --size 160x90 --fps 10 --start 3.8p --duration 2)
timeout 600 "$vorn" "${capture[@]}" --capture "$out/ref/" 2>/dev/null || fail "one-process capture"
started=$(date +%s%N)
timeout 600 bash "$source_dir/scripts/capture-slurm" --shards 4 --vorn "$vorn" --wait \
  "$out/slurm/" "${capture[@]}" >"$out/slurm.log" 2>&1 || { cat "$out/slurm.log" >&2; fail "capture-slurm"; }
took=$((($(date +%s%N) - started) / 1000000))
diff -r "$out/ref" "$out/slurm" >/dev/null || fail "the Slurm capture differs from the one-process capture"
[ "$(ls "$out/slurm" | grep -c '^frame.*\.png$')" = 20 ] || fail "the Slurm capture does not hold 20 frames"
[ ! -e "$out/.slurm.slurm" ] || fail "the segments were not removed"
# Four array tasks and a join ran and ended well.
for _ in $(seq 1 50); do [ -n "$(scontrol show job 2>/dev/null)" ] && break; sleep 0.1; done
jobs=$(scontrol -o show job | grep -o 'JobName=vorn-[a-z]*\|JobState=[A-Z]*' | paste -d' ' - - | sort | uniq -c)
echo "$jobs"
scontrol -o show job | grep -o 'JobName=vorn-[a-z]*\|SubmitTime=[^ ]*\|StartTime=[^ ]*\|EndTime=[^ ]*' |
  paste -d' ' - - - - | sed 's/^/  /'
echo "$jobs" | grep -q '4 JobName=vorn-shards JobState=COMPLETED' || fail "not four completed shard tasks"
echo "$jobs" | grep -q '1 JobName=vorn-join JobState=COMPLETED' || fail "no completed join"
echo "capture-slurm: ok (4 shards and the join in $took ms)"
