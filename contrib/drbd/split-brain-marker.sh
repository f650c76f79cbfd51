#!/bin/sh
# split-brain-marker.sh [RESOURCE [VOLUME]]
#
# A DRBD split-brain handler. DRBD itself leaves no trace of a split brain that a monitor could
# read; this handler writes the marker file whose name morvane_exporter reads:
#   /var/run/drbd/splitbrain/drbd-split-brain-detected-RESOURCE-VOLUME
# drbdadm runs it with DRBD_RESOURCE and DRBD_VOLUME in its environment; arguments, when given,
# take their place. Where no volume is named, the marker says "all". Remove the marker once the
# split brain is resolved. MORVANE_SPLIT_BRAIN_DIR names another directory (for tests).
set -eu
resource=${1:-${DRBD_RESOURCE:-}}
volume=${2:-${DRBD_VOLUME:-all}}
dir=${MORVANE_SPLIT_BRAIN_DIR:-/var/run/drbd/splitbrain}
say() { echo "split-brain-marker: $*" >&2; }

if [ -z "$resource" ]; then
  say "no resource named (DRBD_RESOURCE is empty and no argument given)"
  exit 2
fi
# The exporter reads names of ASCII letters, digits, "_" and "-" only; a marker it cannot read
# would hide the split brain, so refuse loudly instead.
case "$resource/$volume" in
  */*/* | *[!A-Za-z0-9_/-]*)
    say "resource '$resource' or volume '$volume' holds characters the exporter cannot read"
    exit 2 ;;
esac
mkdir -p "$dir"
: >"$dir/drbd-split-brain-detected-$resource-$volume"
say "split brain of resource $resource volume $volume: marker written to $dir"
