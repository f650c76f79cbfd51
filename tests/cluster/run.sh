#!/usr/bin/env bash
# run.sh BUILD_DIR - the installed exporter against a real one-node Corosync + Pacemaker cluster.
#
# Brings up a cluster of its own (node.sh), puts it through a few states (states.sh) and, in each,
# compares one scrape with what crm_mon, cibadmin, corosync-quorumtool, corosync-cfgtool and sbd
# say at that moment (compare.py). The exporter runs under its systemd unit's sandbox as far as
# it can be reproduced without systemd (harden.sh), so a unit that keeps a tool from working fails.
# Everything it starts is stopped again by pid, the loop device is detached and its files under
# /run are removed, also on failure or Ctrl-C; /etc is never written.
#
# When the machine cannot run it (not root, not Debian, the cluster packages not installed, no loop
# device, or a cluster it did not start is running) it prints one line saying why and exits 0; with
# CI=true that is a failure (exit 1) instead. With TEST_RESULTS set, the reason goes to
# $TEST_RESULTS/cluster.skip too.
#
# A failed run keeps its logs, snapshots and scrapes in BUILD_DIR/cluster-test; CLUSTER_TEST_KEEP=1
# keeps them after a passing run too.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:?usage: run.sh BUILD_DIR}
RUN=/run/morvane-cluster-test
# the exporter's devices cgroup (v1), as the unit's DevicePolicy= makes one
DEVICES_CGROUP=/sys/fs/cgroup/devices/morvane-cluster-test
PACKAGES="corosync pacemaker pacemaker-cli-utils sbd drbd-utils resource-agents"
# the SBD_DEVICE line lists our loop device and one that does not exist (an unhealthy device)
MISSING_DISK=/dev/morvane-no-such-disk
T0=$(date +%s.%N)
# shellcheck disable=SC2034 # read by lib.sh
TEST_NAME="real-cluster test"
# shellcheck disable=SC2034 # read by lib.sh
SKIP_NOTE=cluster.skip

# shellcheck source=lib.sh
. "$HERE/lib.sh"
# shellcheck source=node.sh
. "$HERE/node.sh"
# shellcheck source=states.sh
. "$HERE/states.sh"

# ------------------------------------------------------------------ can this machine run it?

[ "$(id -u)" = 0 ] || cannot_run "it must run as root (it starts Corosync and Pacemaker and attaches a loop device)"
{ [ -r /etc/debian_version ] && command -v apt-get >/dev/null; } || cannot_run "it needs Debian (apt-get)"
for tool in unshare nsenter losetup setsid curl python3 flock; do
  command -v "$tool" >/dev/null || cannot_run "$tool is not installed"
done
# the system's interpreter when there is one: a version manager's shim costs a fork per call
PYTHON=$(command -v /usr/bin/python3 || command -v python3)
[ -x "$BUILD/morvane_exporter" ] || die "no exporter at $BUILD/morvane_exporter (build it first)"
BUILD=$(cd "$BUILD" && pwd)

exec 9>"$RUN.lock"
flock --nonblock 9 || cannot_run "another run of this test holds $RUN.lock"
trap 'rm -f "$RUN.lock"' EXIT

# Daemons of an earlier run that was killed before it could clean up are ours to stop; any other
# cluster daemon belongs to someone else, and then we leave the machine alone.
if [ -d "$RUN" ]; then
  say "stopping what an interrupted earlier run left behind"
  [ -s "$RUN/exporter.pid" ] && ours "$(cat "$RUN/exporter.pid")" morvane_exporte &&
    kill -KILL "$(cat "$RUN/exporter.pid")"
  cluster_down
  rmdir "$DEVICES_CGROUP" 2>/dev/null || true
  rm -rf "$RUN"
fi
for comm in corosync pacemakerd pacemaker-based pacemaker-execd pacemaker-contr; do
  for pid in $(pgrep -x "$comm" || true); do
    cannot_run "a cluster daemon that this test did not start is running ($comm, pid $pid)"
  done
done
for pidfile in /run/halab/*.pid; do
  [ -s "$pidfile" ] && [ -d "/proc/$(cat "$pidfile")" ] && cannot_run "the shared lab is up ($pidfile)"
done
{ [ -e /dev/loop-control ] && losetup --find >/dev/null 2>&1; } || cannot_run "no free loop device"

# ------------------------------------------------------------------ packages

# `make deps` installs the cluster software, with its daemons kept from starting; the test itself
# installs nothing, so what it finds under /etc before the run is the packages' own.
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] || cannot_run "not installed:$missing (make deps installs them)"
getent passwd hacluster >/dev/null || die "user hacluster missing (the pacemaker package creates it)"

# ------------------------------------------------------------------ clean-up, whatever happens

# The files that this test must never change.
fingerprint_etc() {
  sha256sum /etc/corosync/corosync.conf /etc/sysconfig/sbd /etc/default/sbd \
    /etc/tavix-exporter/morvane-exporter.yaml 2>/dev/null || true
}
ETC_BEFORE=$(fingerprint_etc)

cleanup() {
  local status=$?
  exec 1>&7 2>&8
  trap '' INT TERM
  set +e
  if ! stop_exporter; then
    say "FAIL: $DEVICES_CGROUP is still in use"
    status=1
  fi
  cluster_down
  if { [ "$status" != 0 ] || [ "${CLUSTER_TEST_KEEP:-}" = 1 ]; } && [ -d "$RUN/log" ]; then
    rm -rf "$BUILD/cluster-test"
    mkdir -p "$BUILD/cluster-test"
    cp -a "$RUN/log" "$RUN/checks" "$RUN/exporter" "$BUILD/cluster-test/" 2>/dev/null
    say "logs and snapshots kept in $BUILD/cluster-test"
  fi
  # what must be gone now: every process of ours, the loop device, our files
  local left
  left=$(grep -lsxF "MORVANE_CLUSTER_RUN=$RUN" --null-data /proc/[0-9]*/environ | cut -d/ -f3 | tr '\n' ' ')
  [ -z "$left" ] || { say "FAIL: processes of this test still run: $left"; status=1; }
  if losetup --associated "$RUN/sbd.img" 2>/dev/null | grep -q .; then
    say "FAIL: a loop device still uses $RUN/sbd.img"
    status=1
  else
    rm -rf "$RUN"
  fi
  end_run "$status"
}
on_exit cleanup

mkdir -p "$RUN/log" "$RUN/checks"

# ------------------------------------------------------------------ the exporter

# Installs the build into a scratch root, as a package would put it on a node: the program and
# its systemd unit.
install_exporter() {
  local root=$RUN/install dir
  EXPORTER=""
  DESTDIR=$root cmake --install "$BUILD" --prefix /usr >"$RUN/log/install.log" 2>&1 ||
    die "cmake --install failed: $(tail -3 "$RUN/log/install.log")"
  for dir in usr/sbin usr/bin; do
    [ -x "$root/$dir/morvane_exporter" ] && EXPORTER=$root/$dir/morvane_exporter && break
  done
  [ -n "$EXPORTER" ] || die "cmake --install put no morvane_exporter under $root/usr"
  UNIT=$root/usr/lib/systemd/system/morvane-exporter.service
  [ -s "$UNIT" ] || die "cmake --install put no systemd unit at ${UNIT#"$root"}"
  say "installed: ${EXPORTER#"$root"} and ${UNIT#"$root"}"
}

# start_exporter [SBD_FILE [DEVICE]]: runs the exporter in a private mount namespace whose /etc
# is an overlay holding its configuration file and, as the only SBD configuration, SBD_FILE
# (/etc/sysconfig/sbd by default) naming DEVICE (our loop device by default), under what
# harden.sh reproduces of its unit's sandbox (capabilities, read-only system, devices), as on a
# node; the real cluster tools under /usr/sbin are the machine's own. Its log file is in
# $RUN/exporter/log.
start_exporter() {
  local dir=$RUN/exporter sbd_file=${1:-/etc/sysconfig/sbd} device=${2:-$SBD_DEV}
  PORT=$("$PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rm -rf "${dir:?}/etc"
  mkdir -p "$dir/etc/tavix-exporter" "$dir${sbd_file%/*}" "$dir/overlay" "$dir/log"
  printf 'address: 127.0.0.1\nport: %s\nlog:\n  log_path: /var/log/%s/exporter.log\n' "$PORT" \
    "$(sed -n 's/^LogsDirectory=//p' "$UNIT")" >"$dir/etc/tavix-exporter/morvane-exporter.yaml"
  printf 'SBD_PACEMAKER=yes\nSBD_DEVICE="%s;%s"\n' "$device" "$MISSING_DISK" >"$dir$sbd_file"
  printf '%s\n' "$device" "$MISSING_DISK" >"$RUN/sbd-devices.txt"
  # shellcheck disable=SC2016 # expanded by the inner shell
  (cd / && MORVANE_CLUSTER_RUN=$RUN exec setsid unshare --mount --propagation private -- bash -c '
      set -e  # never touch the real /etc if the overlay is not in place
      mount -t tmpfs morvane-etc "$1/overlay"
      mkdir "$1/overlay/upper" "$1/overlay/work"
      mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/overlay/upper,workdir=$1/overlay/work" /etc
      rm -rf /etc/tavix-exporter /etc/sysconfig/sbd /etc/default/sbd
      cp -a "$1/etc/." /etc/
      exec bash "$2" "$3" "$1/log" "$4" "$5"' bash "$dir" "$HERE/harden.sh" "$UNIT" "$DEVICES_CGROUP" \
    "$EXPORTER" >"$dir/stdout" 2>"$dir/stderr" </dev/null) &
  echo $! >"$RUN/exporter.pid"
  waitfor 20 curl -sf "http://127.0.0.1:$PORT/healthz" ||
    die "the exporter did not answer on port $PORT: $(cat "$dir/stderr")"
  grep -qF "msg=\"SBD configuration file\" path=$sbd_file" "$dir/stderr" ||
    die "the exporter did not say it reads $sbd_file: $(cat "$dir/stderr")"
  say "exporter pid $(cat "$RUN/exporter.pid") on 127.0.0.1:$PORT, under the unit's sandbox, SBD from $sbd_file"
}

# Stops the exporter, if it runs, and removes its devices cgroup; fails if the cgroup stays.
stop_exporter() {
  local pid
  pid=$(cat "$RUN/exporter.pid" 2>/dev/null)
  if ours "$pid" morvane_exporte; then
    kill -TERM "$pid"
    # shellcheck disable=SC2016 # evaluated by waitfor
    waitfor 5 eval '! ours "$pid" morvane_exporte' || kill -KILL "$pid"
  fi
  [ ! -d "$DEVICES_CGROUP" ] || waitfor 5 rmdir "$DEVICES_CGROUP"
}

# restart_exporter SBD_FILE DEVICE: the exporter again, with that SBD configuration.
restart_exporter() {
  stop_exporter || die "$DEVICES_CGROUP is still in use"
  start_exporter "$1" "$2"
}

# ------------------------------------------------------------------ one check

# The tools run on this machine itself, and the exporter listens on its loopback.
in_cluster() { "$@"; }
scrape() { curl -sf -o "$1" "http://127.0.0.1:$PORT/metrics"; }

# ------------------------------------------------------------------ the run

cluster_up
install_exporter
start_exporter
for state in $STATES; do
  "enter_$state"
  say "$state: entered"
  check "$state" "$RUN/exporter/stderr"
  if declare -F "leave_$state" >/dev/null; then "leave_$state"; fi
done
[ -z "$FAILED_STATES" ] || die "the scrape differs from the cluster's own tools in:$FAILED_STATES"
say "PASS: every state matches"
