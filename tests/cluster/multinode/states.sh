# shellcheck shell=bash
# states.sh - sourced by multinode/run.sh: the states of the three-node cluster that the exporter
# on node1 is checked in, in the order they are entered. Each is made the way it happens on a
# real cluster (a link going down, a node lost and fenced, a fence device that fails, an
# administrator's commands), and waited for until node1's tools show it. From fence-refused on,
# node3 is gone for good, and quorum-lost takes node2 away too: those states are not left.

# shellcheck disable=SC2034 # read by run.sh
STATES="peers-healthy link-cut monitor-failed peer-standby fence-refused fenced quorum-lost"

# Waits for the cluster to finish the transitions it has planned.
settle() {
  in_node 1 crm_resource --wait --timeout=60s >/dev/null 2>&1 || say "note: transitions still pending after 60 s"
}

back_to_healthy() {
  settle
  waitfor 60 reached peers-healthy || die "the cluster was not healthy again within 60 s"
}

enter_peers-healthy() { settle; }

# Link 1 of node3 goes down: Corosync keeps the node over link 0.
enter_link-cut() {
  cut 3 1
  waitfor 30 reached link-cut || die "node1 did not see node3's link 1 down within 30 s"
}
leave_link-cut() {
  heal 3 1
  back_to_healthy
}

# A monitor of app-daemon on node1 fails, as an agent reporting an error would; the cluster
# recovers it in place and keeps the fail count and the failed operation.
enter_monitor-failed() {
  in_node 1 crm_resource --fail --resource app-daemon --node node1 >/dev/null
  waitfor 60 reached monitor-failed || die "the failed monitor did not show within 60 s"
  settle
}
leave_monitor-failed() {
  in_node 1 crm_resource --cleanup >/dev/null
  back_to_healthy
}

enter_peer-standby() {
  in_node 1 crm_attribute --node node2 --name standby --update on >/dev/null
  settle
  waitfor 30 reached peer-standby || die "node2 was not in standby with nothing running within 30 s"
}
leave_peer-standby() {
  in_node 1 crm_attribute --node node2 --name standby --delete >/dev/null
  back_to_healthy
}

# node3 loses both links while its fence device refuses: the others keep quorum, cannot fence it,
# and it stays UNCLEAN with its resources shown where they were.
enter_fence-refused() {
  touch "$RUN/fence/refuse"
  cut 3 0
  cut 3 1
  waitfor 90 reached fence-refused || die "node3 was not UNCLEAN after refused fencing within 90 s"
}

# The fence device works again and a later attempt succeeds: node3 is killed, and its resources
# start on the others.
enter_fenced() {
  rm -f "$RUN/fence/refuse"
  in_node 1 stonith_admin --reboot node3 --timeout 60 >/dev/null ||
    die "fencing node3 failed although the device works again"
  waitfor 60 reached fenced || die "node3's resources did not move within 60 s of it being fenced"
  settle
}

# node2 loses both links too: node1 is alone, without quorum.
enter_quorum-lost() {
  cut 2 0
  cut 2 1
  waitfor 60 reached quorum-lost || die "node1 still had quorum 60 s after node2 was cut off"
}
