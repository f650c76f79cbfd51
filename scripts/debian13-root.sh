#!/usr/bin/env bash
# debian13-root.sh [--done] - makes, once, the Debian 13 (trixie) root that the three-node cluster
# test runs its second stack from: Corosync, Pacemaker, its tools, SBD, DRBD's tools and the
# resource agents, plus what the exporter's sandbox needs there (setpriv, python3).
#
# A root is only taken as done when it carries the stamp written after debootstrap succeeded:
# an interrupted run leaves DIR.partial, which the next run removes and starts again. A second
# run with the stamp present does nothing; --done only tells (by the exit status) whether the root
# is there. Needs root and debootstrap. The test finds the root at the path below.
set -euo pipefail

DIR=/var/cache/morvane-exporter/debian13-root
SUITE=trixie
MIRROR=http://deb.debian.org/debian
INCLUDE=corosync,pacemaker,pacemaker-cli-utils,sbd,drbd-utils,resource-agents,procps,util-linux,iproute2,python3
STAMP=.morvane-root-complete

# What the stamp records: a root made with another package list is made again.
want="$SUITE $INCLUDE"
[ "$(cat "$DIR/$STAMP" 2>/dev/null)" = "$want" ] && exit 0
[ "${1:-}" != --done ] || exit 1

[ "$(id -u)" = 0 ] || { echo "debian13-root: needs root to run debootstrap" >&2; exit 1; }
partial=$DIR.partial

# debootstrap mounts /proc and /sys in the root while it installs; an interrupted run may leave
# them, and rm must never walk into them.
unmount_below() {
  local target
  awk -v d="$1" '$5 == d || index($5, d "/") == 1 {print $5}' /proc/self/mountinfo | sort -r |
    while read -r target; do umount -l "$target"; done
}
unmount_below "$partial"
rm -rf --one-file-system "$partial"
unmount_below "$DIR"
rm -rf --one-file-system "$DIR"
mkdir -p "$partial"
trap 'unmount_below "$partial"' EXIT

echo "debian13-root: debootstrap $SUITE into $DIR (once; about two minutes)" >&2
debootstrap --variant=minbase --include="$INCLUDE" "$SUITE" "$partial" "$MIRROR" >"$partial.log" 2>&1 || {
  tail -20 "$partial.log" >&2
  echo "debian13-root: debootstrap failed (log in $partial.log)" >&2
  exit 1
}
unmount_below "$partial"
rm -rf "$partial/var/cache/apt/archives/"*.deb
echo "$want" >"$partial/$STAMP"
mv "$partial" "$DIR"
rm -f "$partial.log"
echo "debian13-root: $DIR is ready" >&2
