#!/usr/bin/env bash
# hardened_run.sh [--drop CAP]... PROGRAM UNIT CONFIG
#
# Runs PROGRAM against the cluster running on this machine (real crm_mon, cibadmin, corosync-*,
# drbdsetup, sbd) twice, with the configuration CONFIG on a free port, and compares the metric
# families of one scrape:
#   1. plain root, as a reference;
#   2. under what can be reproduced of UNIT's settings without systemd as PID 1: the capability
#      bounding set (and no inheritable capabilities) of CapabilityBoundingSet=, NoNewPrivileges=
#      (setpriv), MemoryDenyWriteExecute= (prctl PR_SET_MDWE), ProtectSystem=strict with
#      LogsDirectory= writable (every mount read-only in a private mount namespace but /dev,
#      /proc, /sys and the log directory), PrivateTmp= and ProtectHome= (fresh or empty tmpfs),
#      and DevicePolicy=closed with DeviceAllow=block-* rw (a devices cgroup v1, when the
#      machine has that hierarchy).
# Not reproduced: SystemCallFilter=, RestrictAddressFamilies=, RestrictNamespaces= and the other
# seccomp-based settings, and ProtectKernel*= / ProtectClock= / ProtectHostname=.
# --drop CAP removes one more capability from the set, to show what the tools need it for.
# Needs root. The machine is left as it was: the namespaces go away with the processes, the
# devices cgroup is removed, and /etc and /var/log are only changed inside the namespace.
set -euo pipefail

drop=()
while [ "${1:-}" = "--drop" ]; do drop+=("$2"); shift 2; done
program=$(realpath "$1")
unit=$(realpath "$2")
config=$(realpath "$3")
[ "$(id -u)" -eq 0 ] || { echo "hardened_run.sh: needs root" >&2; exit 1; }

work=$(mktemp -d /tmp/morvane-hardened.XXXXXX)
cgroup=""
cleanup() {
  [ -n "$cgroup" ] && rmdir "$cgroup" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

setting() { sed -n "s/^$1=//p" "$unit" | tail -1; }
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -E "s/^port:.*/port: $port/" "$config" >"$work/config.yaml"

# Capabilities for setpriv: "-all,+dac_override,...", minus the dropped ones.
caps="-all"
for cap in $(setting CapabilityBoundingSet); do
  name=$(tr '[:upper:]' '[:lower:]' <<<"${cap#CAP_}")
  skip=0
  for d in "${drop[@]}"; do [ "$(tr '[:upper:]' '[:lower:]' <<<"${d#CAP_}")" = "$name" ] && skip=1; done
  [ "$skip" = 1 ] || caps+=",+$name"
done
logs_dir="/var/log/$(setting LogsDirectory)"

# The part that runs inside the private mount namespace. $1: "plain" or "hardened".
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
mode=$1 work=$2 program=$3 logs_dir=$4 caps=$5 nnp=$6 mdwe=$7
# The configuration where the program looks for it, and a throw-away /var/log.
mkdir -p "$work/upper" "$work/overlay-work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/upper,workdir=$work/overlay-work" /etc
mkdir -p /etc/tavix-exporter
cp "$work/config.yaml" /etc/tavix-exporter/morvane-exporter.yaml
mount -t tmpfs -o mode=0755 logs /var/log
mkdir -p "$logs_dir"
cp "$program" "$work/program"
# The program is reached through /mnt, which stays visible once /tmp is replaced below.
mount --bind "$work" /mnt
run=(/mnt/program)
if [ "$mode" = hardened ]; then
  mount --bind "$logs_dir" "$logs_dir"
  # ProtectSystem=strict: every mount read-only except the API file systems and the log directory.
  awk '{print $5}' /proc/self/mountinfo | sort -u | while read -r target; do
    case "$target" in
      /dev|/dev/*|/proc|/proc/*|/sys|/sys/*|"$logs_dir") continue ;;
    esac
    mount -o remount,bind,ro "$target" 2>/dev/null || true
  done
  # PrivateTmp= and ProtectHome=.
  mount -t tmpfs -o mode=1777 tmp /tmp
  mount -t tmpfs -o mode=1777 vartmp /var/tmp
  for home in /home /root; do [ -d "$home" ] && mount -t tmpfs -o ro,mode=0755 home "$home"; done
  prefix=(setpriv --bounding-set "$caps" --inh-caps -all)
  [ "$nnp" = yes ] && prefix+=(--no-new-privs)
  if [ "$mdwe" = yes ]; then
    # PR_SET_MDWE (65) with PR_MDWE_REFUSE_EXEC_GAIN: no mapping becomes writable and executable;
    # inherited by every program the exporter starts.
    prefix+=(python3 -c 'import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(65, 1, 0, 0, 0) != 0:
    sys.exit("PR_SET_MDWE: " + os.strerror(ctypes.get_errno()))
os.execv(sys.argv[1], sys.argv[1:])')
  fi
  run=("${prefix[@]}" "${run[@]}")
fi
exec "${run[@]}"
INSIDE

# One run: starts the program, scrapes once, stops it with SIGTERM. Writes $work/$mode.*.
run_once() {
  local mode=$1 pid status=0
  rm -rf "$work/upper" "$work/overlay-work"
  unshare --mount --propagation private -- bash "$work/inside.sh" "$mode" "$work" "$program" \
    "$logs_dir" "$caps" "$(setting NoNewPrivileges)" "$(setting MemoryDenyWriteExecute)" \
    >"$work/$mode.out" 2>"$work/$mode.err" &
  pid=$!
  if [ "$mode" = hardened ] && [ "$(setting DevicePolicy)" = closed ] && [ -d /sys/fs/cgroup/devices ]; then
    # DevicePolicy=closed: the standard pseudo devices; DeviceAllow=block-* rw: every block major.
    # The rules are in place before the first scrape, which is the first use of a device.
    cgroup=/sys/fs/cgroup/devices/morvane-hardened-$$
    mkdir "$cgroup"
    echo a >"$cgroup/devices.deny"
    for dev in 1:3 1:5 1:7 1:8 1:9 5:0 5:2 136:*; do echo "c $dev rwm" >"$cgroup/devices.allow"; done
    if [ "$(setting DeviceAllow)" = "block-* rw" ]; then
      awk '/^Block devices:/{b=1; next} b && NF==2 {print $1}' /proc/devices |
        while read -r major; do echo "b $major:* rw" >"$cgroup/devices.allow"; done
    fi
    echo "$pid" >"$cgroup/cgroup.procs"
  fi
  for _ in $(seq 1 300); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/healthz" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  curl -sf "http://127.0.0.1:$port/metrics" >"$work/$mode.metrics" || true
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  echo "$status" >"$work/$mode.status"
  if [ -n "$cgroup" ]; then rmdir "$cgroup"; cgroup=""; fi
}

families() { sed -n 's/^# TYPE \([^ ]*\) .*/\1/p' "$1" | sort; }
value() { sed -n "s/^$2 //p" "$1"; }

run_once plain
run_once hardened
failed=0
for mode in plain hardened; do
  [ -s "$work/$mode.metrics" ] || { echo "FAIL: no metrics from the $mode run:" >&2; cat "$work/$mode.err" >&2; failed=1; }
  [ "$(cat "$work/$mode.status")" = 0 ] || { echo "FAIL: $mode run ended with status $(cat "$work/$mode.status")" >&2; failed=1; }
done
[ "$failed" = 0 ] || exit 1

echo "bounding set: $caps; NoNewPrivileges=$(setting NoNewPrivileges); MemoryDenyWriteExecute=$(setting MemoryDenyWriteExecute); log directory $logs_dir"
echo "metric families: plain $(families "$work/plain.metrics" | wc -l), hardened $(families "$work/hardened.metrics" | wc -l)"
echo "morvane_scrape_success: plain $(value "$work/plain.metrics" 'morvane_scrape_success{collector="morvane"}'), hardened $(value "$work/hardened.metrics" 'morvane_scrape_success{collector="morvane"}')"
if ! diff <(families "$work/plain.metrics") <(families "$work/hardened.metrics") >"$work/families.diff"; then
  echo "FAIL: the hardened run lacks or adds metric families (< plain, > hardened):" >&2
  cat "$work/families.diff" >&2
  failed=1
fi
if ! diff <(value "$work/plain.metrics" 'morvane_scrape_success{collector="morvane"}') \
          <(value "$work/hardened.metrics" 'morvane_scrape_success{collector="morvane"}') >/dev/null; then
  echo "FAIL: morvane_scrape_success differs" >&2
  failed=1
fi
if grep -q "Failed to write to log" "$work/hardened.err"; then
  echo "FAIL: the hardened run could not write its log file below $logs_dir" >&2
  failed=1
fi
echo "scrape log of the hardened run (standard error):"
grep -E 'level=(error|warning)' "$work/hardened.err" | sed 's/^/  /' || echo "  (no error or warning)"
[ "$failed" = 0 ] && echo "PASS: the exporter serves the same metrics under the unit's settings"
exit "$failed"
