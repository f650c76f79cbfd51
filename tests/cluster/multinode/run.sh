#!/usr/bin/env bash
# run.sh BUILD_DIR STACK - the installed exporter on node1 of a real three-node Corosync +
# Pacemaker cluster, on STACK: debian12 (the machine's own packages) or debian13 (the Debian 13
# root that `make deps` makes once, scripts/debian13-root.sh; the exporter is then the static
# build).
#
# Brings up three nodes in namespaces of their own (nodes.sh), puts the cluster through the
# states of states.sh (links cut, a node fenced, fencing refused, a failed monitor, standby,
# quorum lost) and, in each, compares one scrape of the exporter with what the tools on node1
# say at that moment (../compare.py). The exporter runs inside node1's namespaces under what
# ../harden.sh reproduces of its unit's sandbox. Every process of the test, its namespaces,
# links and mounts end with the test, also on failure or Ctrl-C; /etc is never written.
#
# When the machine cannot run it, it prints one line saying why and exits 0; with CI=true that
# is a failure (exit 1). With TEST_RESULTS set, the reason goes to $TEST_RESULTS too.
# A failed run keeps its logs and checks in BUILD_DIR/cluster-test-STACK; CLUSTER_TEST_KEEP=1
# keeps them after a passing run too. With CLUSTER_FIXTURES=DIR set, the check of every state is
# written to DIR/STACK/STATE, with a README.md that lists each file (tests/scenarios/three-node).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:?usage: run.sh BUILD_DIR debian12|debian13}
STACK=${2:?usage: run.sh BUILD_DIR debian12|debian13}
T0=$(date +%s.%N)
# shellcheck disable=SC2034 # read by lib.sh
TEST_NAME="three-node cluster test ($STACK)"
# shellcheck disable=SC2034 # read by lib.sh
SKIP_NOTE=cluster-three-$STACK.skip
RUN=/run/morvane-three-node-$STACK
DEVICES_CGROUP=/sys/fs/cgroup/devices/morvane-three-node-$STACK
DEBIAN13_ROOT=/var/cache/morvane-exporter/debian13-root
PORT=9664

# shellcheck source=../lib.sh
. "$HERE/../lib.sh"
# shellcheck source=nodes.sh
. "$HERE/nodes.sh"
# shellcheck source=states.sh
. "$HERE/states.sh"

# ------------------------------------------------------------------ can this machine run it?

case $STACK in
  debian12) ROOT=/ ;;
  debian13) ROOT=$DEBIAN13_ROOT ;;
  *) die "unknown stack $STACK (debian12 or debian13)" ;;
esac
[ "$(id -u)" = 0 ] || cannot_run "it must run as root (it makes namespaces and starts Corosync and Pacemaker)"
{ [ -r /etc/debian_version ] && command -v apt-get >/dev/null; } || cannot_run "it needs Debian (apt-get)"
for tool in unshare nsenter setsid curl python3 ip pgrep; do
  command -v "$tool" >/dev/null || cannot_run "$tool is not installed"
done
grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null || cannot_run "the kernel has no overlay file system"
PYTHON=$(command -v /usr/bin/python3 || command -v python3)
if [ "$STACK" = debian12 ]; then
  for p in corosync pacemaker pacemaker-cli-utils drbd-utils resource-agents; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      cannot_run "$p is not installed (make deps installs it)"
  done
else
  bash "$HERE/../../../scripts/debian13-root.sh" --done ||
    cannot_run "there is no Debian 13 root at $DEBIAN13_ROOT (make deps makes it)"
fi
[ -x "$BUILD/morvane_exporter" ] || die "no exporter at $BUILD/morvane_exporter (build it first)"
BUILD=$(cd "$BUILD" && pwd)

exec 9>"$RUN.lock"
flock --nonblock 9 || cannot_run "another run of this test holds $RUN.lock"

# What an interrupted earlier run left is ours to remove.
if [ -d "$RUN" ]; then
  say "removing what an interrupted earlier run left behind"
  cluster_down
  waitfor 10 rmdir "$DEVICES_CGROUP" 2>/dev/null || true
  rm -rf "$RUN"
fi

# ------------------------------------------------------------------ clean-up, whatever happens

# The files that this test must never change: what the nodes and the exporter hide under their
# own, on the machine and in the Debian 13 root.
fingerprint_etc() {
  local etc
  for etc in /etc "$ROOT/etc"; do
    find "$etc/corosync" "$etc/tavix-exporter" "$etc/sysconfig" "$etc/default/sbd" -type f \
      -exec sha256sum {} + 2>/dev/null || true
  done
}
ETC_BEFORE=$(fingerprint_etc)

# our_processes: the processes still alive in the nodes' PID namespaces and the switch's
# network namespace.
our_processes() {
  [ -s "$RUN/namespaces" ] || return 0
  find /proc/[0-9]*/ns -maxdepth 1 \( -name pid -o -name net \) -printf '%h %l\n' 2>/dev/null |
    awk 'NR == FNR {ours[$1]; next} $2 in ours {split($1, path, "/"); print path[3]}' "$RUN/namespaces" - | sort -u
}
none_left() { [ -z "$(our_processes)" ]; }

cleanup() {
  local status=$?
  exec 1>&7 2>&8
  trap '' INT TERM
  set +e
  cluster_down
  waitfor 15 none_left || { say "FAIL: processes of this test still run: $(our_processes | tr '\n' ' ')"; status=1; }
  if [ -d "$DEVICES_CGROUP" ] && ! waitfor 5 rmdir "$DEVICES_CGROUP"; then
    say "FAIL: $DEVICES_CGROUP is still in use"
    status=1
  fi
  if { [ "$status" != 0 ] || [ "${CLUSTER_TEST_KEEP:-}" = 1 ]; } && [ -d "$RUN/checks" ]; then
    local keep=$BUILD/cluster-test-$STACK i
    rm -rf "$keep"
    mkdir -p "$keep"
    cp -a "$RUN/checks" "$RUN/log" "$RUN/exporter" "$keep/" 2>/dev/null
    for i in $NODES; do cp -a "$RUN/node$i/var/log" "$keep/node$i" 2>/dev/null; done
    say "logs and checks kept in $keep"
  fi
  rm -rf "$RUN"
  end_run "$status"
}
on_exit cleanup

mkdir -p "$RUN/log" "$RUN/checks" "$RUN/exporter"
: >"$RUN/sbd-devices.txt"

# ------------------------------------------------------------------ the exporter

# Installs the build into $RUN/share/install (/opt/install in the nodes), as a package would put
# it on a node. A root other than the machine's gets the static build (BUILD/static), which needs
# none of the machine's libraries.
install_exporter() {
  local program=$RUN/share/install/usr/sbin/morvane_exporter
  DESTDIR=$RUN/share/install cmake --install "$BUILD" --prefix /usr >"$RUN/log/install.log" 2>&1 ||
    die "cmake --install failed: $(tail -3 "$RUN/log/install.log")"
  [ -x "$program" ] || die "cmake --install put no morvane_exporter in /usr/sbin"
  EXPORTER_BUILD="the build of this machine"
  if [ "$ROOT" != / ]; then
    [ -x "$BUILD/static/morvane_exporter" ] || die "no static build at $BUILD/static/morvane_exporter (make build makes it)"
    cp "$BUILD/static/morvane_exporter" "$program"
    EXPORTER_BUILD="the static build"
  fi
}

# The exporter in node1's namespaces and a mount namespace of its own: /etc an overlay with its
# configuration (and no SBD configuration: the nodes have no SBD disk), then ../harden.sh. Every
# mount of the node is private already (and / in a chroot cannot be made so).
start_exporter() {
  mkdir -p "$RUN/share/etc/tavix-exporter" "$RUN/share/exporter-log"
  printf 'address: 127.0.0.1\nport: %s\nlog:\n  log_path: /var/log/morvane-exporter/exporter.log\n' "$PORT" \
    >"$RUN/share/etc/tavix-exporter/morvane-exporter.yaml"
  cp "$HERE/../harden.sh" "$RUN/share/"
  # shellcheck disable=SC2016 # expanded by the inner shell
  in_node 1 unshare --mount --propagation unchanged -- bash -c '
      set -e  # never touch the node'\''s /etc if the overlay is not in place
      mkdir -p /run/morvane-exporter
      mount -t tmpfs morvane-etc /run/morvane-exporter
      mkdir /run/morvane-exporter/upper /run/morvane-exporter/work
      mount -t overlay overlay -o lowerdir=/etc,upperdir=/run/morvane-exporter/upper,workdir=/run/morvane-exporter/work /etc
      rm -rf /etc/tavix-exporter /etc/sysconfig/sbd /etc/default/sbd
      cp -a /opt/etc/. /etc/
      exec bash /opt/harden.sh /opt/install/usr/lib/systemd/system/morvane-exporter.service \
        /opt/exporter-log "$1" /opt/install/usr/sbin/morvane_exporter --no-collector.sbd' \
    bash "$DEVICES_CGROUP" >"$RUN/exporter/stdout" 2>"$RUN/exporter/stderr" </dev/null &
  waitfor 20 nsenter -t "$(holder node1)" -n curl -sf "http://127.0.0.1:$PORT/healthz" ||
    die "the exporter did not answer: $(cat "$RUN/exporter/stderr")"
  say "exporter ($EXPORTER_BUILD) on node1's 127.0.0.1:$PORT, under the unit's sandbox"
}

# The tools run in node1, and the scrape goes to node1's loopback.
in_cluster() { in_node 1 "$@"; }
scrape() { nsenter -t "$(holder node1)" -n curl -sf -o "$1" "http://127.0.0.1:$PORT/metrics"; }
# shellcheck disable=SC2034 # read by lib.sh
COMPARE_ARGS=(--disabled sbd)

# keep_fixture STATE: the check of STATE (the tools' output and exit statuses before the scrape,
# the scrape and what the exporter logged meanwhile), and a README row for each file.
keep_fixture() {
  local state=$1 dir=$CLUSTER_FIXTURES/$STACK/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$RUN/checks/$state/before"/* "$RUN/checks/$state/metrics.txt" "$RUN/checks/$state/scrape.log" "$dir/"
  rm -f "$dir/sbd-devices.txt" "$dir/splitbrain.txt"
  "$PYTHON" "$HERE/fixtures.py" "$CLUSTER_FIXTURES" "$STACK" "$state"
}

# ------------------------------------------------------------------ the run

install_exporter
cluster_up
waitfor 120 reached peers-healthy || die "the three nodes were not online with every resource started within 120 s"
say "cluster up: three nodes online, a DC, every resource started"
start_exporter
for state in $STATES; do
  "enter_$state"
  say "$state: entered"
  check "$state" "$RUN/exporter/stderr"
  [ -z "${CLUSTER_FIXTURES:-}" ] || keep_fixture "$state"
  if declare -F "leave_$state" >/dev/null; then "leave_$state"; fi
done
[ -z "$FAILED_STATES" ] || die "the scrape differs from the cluster's own tools in:$FAILED_STATES"
say "PASS: every state matches"
