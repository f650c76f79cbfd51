#!/usr/bin/env bash
# harden.sh UNIT LOGS CGROUP PROGRAM [ARGS...]
#
# Runs as root inside a private mount namespace (it refuses to run in the machine's own), applies
# what can be reproduced of the systemd unit UNIT's sandbox without systemd as PID 1, then
# becomes PROGRAM (reached through /mnt, so that it may live under /tmp or /root):
#   - CapabilityBoundingSet=: the bounding set, and no inheritable capabilities (setpriv);
#   - NoNewPrivileges= (setpriv) and MemoryDenyWriteExecute= (prctl PR_SET_MDWE, inherited by
#     every program the exporter starts);
#   - ProtectSystem=strict with LogsDirectory=: every mount read-only but /dev, /proc, /sys and
#     the log directory, which is the directory LOGS seen at /var/log/NAME;
#   - PrivateTmp= and ProtectHome=: fresh and empty tmpfs;
#   - DevicePolicy=closed with DeviceAllow=block-* rw: the devices cgroup (v1) CGROUP, created
#     here, when the machine has that hierarchy; the caller removes it once PROGRAM has ended.
# Not reproduced: SystemCallFilter=, RestrictAddressFamilies=, RestrictNamespaces= and the other
# seccomp-based settings, and ProtectKernel*= / ProtectClock= / ProtectHostname=.
set -euo pipefail

unit=$1 logs=$2 cgroup=$3
shift 3
[ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt)" ] ||
  { echo "harden.sh: not in a private mount namespace: refusing to make the machine read-only" >&2; exit 1; }

setting() { sed -n "s/^$1=//p" "$unit" | tail -1; }
# Read before the mounts below, which may hide the unit (and the program) under /tmp or /root.
nnp=$(setting NoNewPrivileges)
mdwe=$(setting MemoryDenyWriteExecute)
logs_dir=/var/log/$(setting LogsDirectory)

# Capabilities for setpriv: "-all,+dac_override,...".
caps="-all"
for cap in $(setting CapabilityBoundingSet); do
  caps+=",+$(tr '[:upper:]' '[:lower:]' <<<"${cap#CAP_}")"
done

if [ "$(setting DevicePolicy)" = closed ] && [ -d /sys/fs/cgroup/devices ]; then
  # the standard pseudo devices, and with DeviceAllow=block-* rw every block major
  mkdir "$cgroup"
  echo a >"$cgroup/devices.deny"
  for dev in 1:3 1:5 1:7 1:8 1:9 5:0 5:2 136:*; do echo "c $dev rwm" >"$cgroup/devices.allow"; done
  if [ "$(setting DeviceAllow)" = "block-* rw" ]; then
    awk '/^Block devices:/{b=1; next} b && NF==2 {print $1}' /proc/devices |
      while read -r major; do echo "b $major:* rw" >"$cgroup/devices.allow"; done
  fi
  echo $$ >"$cgroup/cgroup.procs"
fi

mount -t tmpfs -o mode=0755 logs /var/log
mkdir -p "$logs_dir"
mount --bind "$logs" "$logs_dir"
awk '{print $5}' /proc/self/mountinfo | sort -u | while read -r target; do
  case "$target" in
    /dev | /dev/* | /proc | /proc/* | /sys | /sys/* | "$logs_dir") continue ;;
  esac
  mount -o remount,bind,ro "$target" 2>/dev/null || true
done
# The program stays reachable through /mnt once /tmp and the home directories are replaced.
program=$1
shift
mount --bind "$(dirname "$program")" /mnt
mount -o remount,bind,ro /mnt
mount -t tmpfs -o mode=1777 tmp /tmp
mount -t tmpfs -o mode=1777 vartmp /var/tmp
for home in /home /root; do [ -d "$home" ] && mount -t tmpfs -o ro,mode=0755 home "$home"; done

run=(setpriv --bounding-set "$caps" --inh-caps -all)
[ "$nnp" = yes ] && run+=(--no-new-privs)
if [ "$mdwe" = yes ]; then
  # PR_SET_MDWE (65) with PR_MDWE_REFUSE_EXEC_GAIN: no mapping becomes writable and executable.
  run+=(/usr/bin/python3 -c 'import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(65, 1, 0, 0, 0) != 0:
    sys.exit("PR_SET_MDWE: " + os.strerror(ctypes.get_errno()))
os.execv(sys.argv[1], sys.argv[1:])')
fi
exec "${run[@]}" "/mnt/${program##*/}" "$@"
