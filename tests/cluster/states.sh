# shellcheck shell=bash
# states.sh - sourced by run.sh: the cluster states the exporter is checked in, each entered with
# the cluster's own administration tools and left again for the next one. The quorum states come
# last: they reload Corosync with a second, absent node and are not left.

# shellcheck disable=SC2034 # read by run.sh
STATES="healthy standby node-maintenance maintenance failed votes noquorum"

# cib FILE: a CIB snippet of cib/ with this run's paths and names filled in.
cib() {
  sed -e "s#@STATE@#$RUN/state#g" -e "s#@NODE@#$NODE_NAME#g" -e "s#@HOST@#$(uname -n)#g" "$HERE/cib/$1"
}

# Waits for the cluster to finish the transitions it has planned.
settle() {
  crm_resource --wait --timeout=60s >/dev/null 2>&1 || say "note: transitions still pending after 60 s"
}

enter_healthy() {
  cibadmin --replace --scope resources --xml-text "$(cib resources.xml)"
  cibadmin --replace --scope constraints --xml-text "$(cib constraints.xml)"
  crm_attribute --node "$NODE_NAME" --name rack --update r1 >/dev/null
  crm_attribute --node "$NODE_NAME" --name probe-weight --update 7 --lifetime reboot >/dev/null
  settle
  waitfor 60 reached healthy || die "resources did not start within 60 s"
}

enter_standby() {
  crm_attribute --node "$NODE_NAME" --name standby --update on >/dev/null
  settle
}
leave_standby() {
  crm_attribute --node "$NODE_NAME" --name standby --delete >/dev/null
  settle
}

enter_node-maintenance() {
  crm_attribute --node "$NODE_NAME" --name maintenance --update on >/dev/null
  settle
}
leave_node-maintenance() {
  crm_attribute --node "$NODE_NAME" --name maintenance --delete >/dev/null
  settle
}

enter_maintenance() {
  crm_attribute --type crm_config --name maintenance-mode --update true >/dev/null
  settle
}
leave_maintenance() {
  crm_attribute --type crm_config --name maintenance-mode --update false >/dev/null
  settle
}

# A monitor that finds its resource gone (fail count 1, recovered), an injected failure in a
# group, a start that always fails on this host (fail count INFINITY) and a monitor failure with
# on-fail=block (failed, blocked, unmanaged).
enter_failed() {
  cibadmin --create --scope resources --xml-text "$(cib failstart.xml)"
  cibadmin --create --scope resources --xml-text "$(cib block.xml)"
  settle
  crm_resource --fail --resource grp-b --node "$NODE_NAME" >/dev/null
  rm -f "$RUN/state/rsc-plain" "$RUN/state/rsc-block"
  waitfor 60 reached failed || die "the failures did not show within 60 s"
  settle
}

# reload_corosync VOTES PEER: node 1 gets VOTES votes; PEER=peer adds a node 2 that never comes up.
reload_corosync() {
  write_corosync_conf "$1" "$2"
  corosync-cfgtool -R >/dev/null
}

# From here on the exporter reads SBD as on a Debian node: from /etc/default/sbd alone.
enter_votes() {
  restart_exporter /etc/default/sbd "$SBD_DEV"
  reload_corosync 3 peer
  waitfor 30 reached votes || die "the votes did not change within 30 s"
  settle
}

# The SBD disk by the kind of name an iSCSI disk has under /dev/disk/by-path: dots and colons.
enter_noquorum() {
  local by_path=$RUN/disk/by-path/ip-127.0.0.1:3260-iscsi-iqn.2026-12.test.morvane:sbd-lun-0
  mkdir -p "${by_path%/*}"
  ln -s "$SBD_DEV" "$by_path"
  restart_exporter /etc/sysconfig/sbd "$by_path"
  reload_corosync 1 peer
  waitfor 30 reached noquorum || die "quorum was not lost within 30 s"
  settle
}
