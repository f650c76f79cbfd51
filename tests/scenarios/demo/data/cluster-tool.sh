#!/bin/sh
# Every cluster tool of the demo node (installed once per tool name): answers exactly the calls the
# exporter makes with the node's recorded output, and refuses any other argument list, so that a
# wrong call shows up as a failed scrape instead of a quietly good answer.
tool=${0##*/}
[ -n "${SANDBOX_CALLS:-}" ] && echo "$tool $*" >>"$SANDBOX_CALLS"
data=$SCENARIO_DIR/data
case "$tool $*" in
  "crm_mon -X --inactive") exec cat "$data/crm_mon.xml" ;;
  "cibadmin --query --local") exec cat "$data/cibadmin.xml" ;;
  "corosync-cfgtool -s") exec cat "$data/corosync-cfgtool.txt" ;;
  "corosync-quorumtool -p") exec cat "$data/corosync-quorumtool.txt" ;;
  "drbdsetup status --json") exec cat "$data/drbdsetup-status.json" ;;
  "sbd -d /dev/disk/by-id/scsi-36001405e8b7c3d1a4f2945b6c0d7e1f2 dump") exec cat "$data/sbd-dump.txt" ;;
  "sbd -d /dev/disk/by-id/scsi-36001405e8b7c3d1a4f2945b6c0d7e1f2 list") exec cat "$data/sbd-list.txt" ;;
esac
echo "$tool: unexpected arguments: $*" >&2
exit 64
