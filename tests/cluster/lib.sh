# shellcheck shell=bash
# lib.sh - sourced by the real-cluster tests (run.sh, multinode/run.sh): messages, refusing to
# run, polling, telling our processes from others, and one check of a state: snapshots of the
# tools around one scrape, compared by compare.py.
#
# The sourcing script sets T0 (its start), TEST_NAME (as the skip list names it), SKIP_NOTE (the
# file under $TEST_RESULTS that lists it), RUN (its directory under /run) and PYTHON, and defines
# in_cluster (runs a tool where the exporter runs it) and scrape FILE (one scrape into FILE).
# COMPARE_ARGS holds further arguments of compare.py.

CLUSTER_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
COMPARE_ARGS=()

say() { printf '[%s %6.1fs] %s\n' "$TEST_NAME" "$(awk -v a="$(date +%s.%N)" -v b="$T0" 'BEGIN{print a-b}')" "$*"; }
die() {
  say "FAIL: $*"
  exit 1
}
cannot_run() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: the $TEST_NAME cannot run on this machine under CI: $*"
    exit 1
  fi
  echo "SKIP: the $TEST_NAME cannot run on this machine: $*"
  # for the list of skipped tests at the end of `make test`
  [ -z "${TEST_RESULTS:-}" ] || { mkdir -p "$TEST_RESULTS" && echo "$TEST_NAME: $*" >"$TEST_RESULTS/$SKIP_NOTE"; }
  exit 0
}

# ours PID COMM: the process PID is alive, is named COMM and was started by this test.
ours() {
  local pid=$1 comm=$2
  [ -n "$pid" ] && [ -r "/proc/$pid/comm" ] || return 1
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$comm" ] || return 1
  # a zombie has ended already; its environment is no longer readable
  [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ] || return 1
  { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "MORVANE_CLUSTER_RUN=$RUN"
}

# waitfor SECONDS COMMAND...: polls COMMAND every quarter second until it succeeds.
waitfor() {
  local end=$(($(date +%s) + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.25
  done
}

# end_run STATUS: fails when a file under /etc that the test must never change did (fingerprint_etc
# of the sourcing script, as it was at the start in ETC_BEFORE), lets go of the lock and ends with
# STATUS. A change means something else wrote there meanwhile.
end_run() {
  local status=$1
  if [ "$(fingerprint_etc)" != "$ETC_BEFORE" ]; then
    say "FAIL: files under /etc changed during the run:" \
      "$(diff <(echo "$ETC_BEFORE") <(fingerprint_etc) | sed -n 's/^[<>] [0-9a-f]*  //p' | sort -u | tr '\n' ' ')"
    status=1
  fi
  rm -f "$RUN.lock"
  say "done in $(awk -v a="$(date +%s.%N)" -v b="$T0" 'BEGIN{printf "%.0f", a-b}') s, exit status $status"
  exit "$status"
}

# on_exit FUNCTION: FUNCTION runs on every way out, Ctrl-C and SIGTERM included. A signal may
# end the test while a command's output goes to a file: FUNCTION writes to the test's own
# standard output and error again with `exec 1>&7 2>&8` first.
on_exit() {
  exec 7>&1 8>&2
  # shellcheck disable=SC2064 # the function is named now, run later
  trap "$1" EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# snapshot DIR: the output and exit status of every tool the exporter runs, as it runs them, and
# the SBD devices it was given ($RUN/sbd-devices.txt).
snapshot() {
  local dir=$1 i=0 device
  mkdir -p "$dir"
  capture() {
    local out=$1 status=0
    shift
    in_cluster "$@" >"$dir/$out" 2>/dev/null || status=$?
    echo "$status" >"$dir/${out%.*}.status"
  }
  capture crm_mon.xml /usr/sbin/crm_mon -X --inactive
  capture cibadmin.xml /usr/sbin/cibadmin --query --local
  capture quorumtool.txt /usr/sbin/corosync-quorumtool -p
  capture cfgtool.txt /usr/sbin/corosync-cfgtool -s
  capture cmapctl.txt /usr/sbin/corosync-cmapctl -m stats
  cp "$RUN/sbd-devices.txt" "$dir/"
  while read -r device; do
    capture "sbd-$i.txt" /usr/sbin/sbd -d "$device" dump
    capture "sbd-list-$i.txt" /usr/sbin/sbd -d "$device" list
    i=$((i + 1))
  done <"$RUN/sbd-devices.txt"
  capture drbdsetup.json /sbin/drbdsetup status --json
  in_cluster ls -1 /var/run/drbd/splitbrain >"$dir/splitbrain.txt" 2>/dev/null || true
}

# reached STATE: crm_mon and the Corosync tools show STATE (the same test as the comparison's).
reached() {
  local dir=$RUN/probe
  mkdir -p "$dir"
  in_cluster /usr/sbin/crm_mon -X --inactive >"$dir/crm_mon.xml" 2>/dev/null || return 1
  in_cluster /usr/sbin/corosync-quorumtool -p >"$dir/quorumtool.txt" 2>/dev/null || true
  in_cluster /usr/sbin/corosync-cfgtool -s >"$dir/cfgtool.txt" 2>/dev/null || true
  "$PYTHON" "$CLUSTER_TESTS/compare.py" --state "$1" --reached "$dir" >/dev/null
}

FAILED_STATES=""

# check STATE EXPORTER_STDERR: a snapshot, one scrape, another snapshot, and the comparison;
# taken again while the cluster was still changing. The check is left in $RUN/checks/STATE.
check() {
  local state=$1 stderr=$2 dir offset status
  for _ in 1 2 3 4 5; do
    dir=$RUN/checks/$state
    rm -rf "$dir"
    mkdir -p "$dir"
    snapshot "$dir/before"
    offset=$(stat -c %s "$stderr")
    scrape "$dir/metrics.txt" || die "the scrape failed"
    snapshot "$dir/after"
    tail -c +"$((offset + 1))" "$stderr" >"$dir/scrape.log"
    status=0
    "$PYTHON" "$CLUSTER_TESTS/compare.py" --state "$state" --before "$dir/before" --after "$dir/after" \
      --metrics "$dir/metrics.txt" --scrape-log "$dir/scrape.log" "${COMPARE_ARGS[@]}" \
      >"$dir/result.txt" || status=$?
    [ "$status" = 3 ] || break
    say "$state: $(cat "$dir/result.txt"); again"
    sleep 1
  done
  case $status in
    0) say "$state: $(tail -1 "$dir/result.txt")" ;;
    *)
      say "$state: MISMATCH"
      sed 's/^/    /' "$dir/result.txt"
      FAILED_STATES="$FAILED_STATES $state"
      ;;
  esac
}
