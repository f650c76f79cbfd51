# shellcheck shell=bash
# node.sh - sourced by run.sh: brings up and tears down a real one-node Corosync + Pacemaker
# cluster whose every file lives under $RUN, so the machine's own /etc/corosync,
# /var/lib/pacemaker, /var/lib/corosync and logs are never touched.
#
# Corosync runs in a private mount namespace in which $RUN's directories are bind-mounted onto
# /var/lib/pacemaker and /var/lib/corosync; pacemakerd joins that namespace. The cluster tools
# talk to the daemons over abstract sockets and /dev/shm, which the namespace does not hide, so
# crm_mon, cibadmin and corosync-quorumtool work from the host as on any cluster node.
#
# Every daemon carries MORVANE_CLUSTER_RUN=$RUN in its environment: a pid is only ever signalled
# after its environment proves that this test started it.

NODE_NAME=mvnode1

# A 16 MiB image on a loop device with an SBD header, as a node's fencing disk would be. Writing
# the header takes seconds, so it runs while the cluster starts; sbd_ready waits for it.
sbd_attach() {
  truncate -s 16M "$RUN/sbd.img"
  SBD_DEV=$(losetup --find --show "$RUN/sbd.img")
  echo "$SBD_DEV" >"$RUN/sbd.dev"
  sbd -d "$SBD_DEV" create >"$RUN/log/sbd-create.out" 2>&1 &
  SBD_CREATE=$!
}
sbd_ready() {
  wait "$SBD_CREATE" || die "sbd could not write a header on $SBD_DEV (see $RUN/log/sbd-create.out)"
  say "SBD header on $SBD_DEV"
}

# write_corosync_conf [VOTES [peer]]: node 1 with VOTES votes (1), and with "peer" a second
# node that never comes up.
write_corosync_conf() {
  local votes=${1:-1} peer=""
  [ "${2:-}" = peer ] && peer=$'\tnode {\n\t\tname: mvnode2\n\t\tnodeid: 2\n\t\tring0_addr: 127.0.0.2\n\t}'
  cat >"$RUN/corosync.conf" <<EOF
totem {
	version: 2
	cluster_name: morvane-test
	transport: knet
	crypto_cipher: none
	crypto_hash: none
	token: 1000
}
logging {
	to_stderr: yes
	to_logfile: yes
	logfile: $RUN/log/corosync.log
	to_syslog: no
	timestamp: on
}
quorum {
	provider: corosync_votequorum
}
nodelist {
	node {
		name: $NODE_NAME
		nodeid: 1
		ring0_addr: 127.0.0.1
		quorum_votes: $votes
	}
$peer
}
EOF
}

# An empty CIB with a short dc-deadtime: the first DC election then takes seconds, not ~20.
seed_cib() {
  local cib=$RUN/pacemaker/cib/cib.xml
  cibadmin --empty >"$cib"
  CIB_file=$cib crm_attribute --type crm_config --name dc-deadtime --update 2s >/dev/null
  CIB_file=$cib crm_attribute --type crm_config --name stonith-enabled --update false >/dev/null
  chmod 600 "$cib"
  chown -R hacluster:haclient "$RUN/pacemaker"
}

start_corosync() {
  mkdir -p "$RUN/corosync"
  # shellcheck disable=SC2016 # expanded by the inner shell
  (cd / && MORVANE_CLUSTER_RUN=$RUN exec setsid unshare --mount --propagation private -- bash -c '
      set -e
      mount --bind "$1/pacemaker" /var/lib/pacemaker
      mount --bind "$1/corosync" /var/lib/corosync
      exec /usr/sbin/corosync -f -c "$1/corosync.conf"' bash "$RUN" \
    >"$RUN/log/corosync.out" 2>&1 </dev/null) &
  echo $! >"$RUN/corosync.pid"
  waitfor 30 corosync-cfgtool -s || die "corosync did not answer within 30 s (see $RUN/log/corosync.out)"
  say "corosync pid $(cat "$RUN/corosync.pid") answers"
}

start_pacemaker() {
  local corosync_pid
  corosync_pid=$(cat "$RUN/corosync.pid")
  (cd / && MORVANE_CLUSTER_RUN=$RUN PCMK_logfile=$RUN/log/pacemaker.log exec setsid \
    nsenter --mount="/proc/$corosync_pid/ns/mnt" -- /usr/sbin/pacemakerd \
    >"$RUN/log/pacemakerd.out" 2>&1 </dev/null) &
  echo $! >"$RUN/pacemakerd.pid"
  waitfor 120 node_is_dc || die "no DC with $NODE_NAME online after 120 s (see $RUN/log/pacemaker.log)"
  say "pacemakerd pid $(cat "$RUN/pacemakerd.pid"): $NODE_NAME online and DC"
}

node_is_dc() {
  local xml
  xml=$(crm_mon -X 2>/dev/null) || return 1
  grep -q '<current_dc present="true"' <<<"$xml" &&
    grep -q "<node name=\"$NODE_NAME\" id=\"1\" online=\"true\"" <<<"$xml"
}

cluster_up() {
  mkdir -p "$RUN/log" "$RUN/pacemaker/cib" "$RUN/pacemaker/pengine" "$RUN/pacemaker/blackbox" \
    "$RUN/pacemaker/cores" "$RUN/state"
  chown hacluster:haclient "$RUN/log"
  chmod 0770 "$RUN/log"
  sbd_attach
  write_corosync_conf 1
  seed_cib
  start_corosync
  start_pacemaker
  sbd_ready
}

# stop_daemon NAME GRACE: SIGTERM to the pid in $RUN/NAME.pid if it is ours, SIGKILL to it and
# to its own children after GRACE seconds.
stop_daemon() {
  local name=$1 grace=$2 pid kids end
  pid=$(cat "$RUN/$name.pid" 2>/dev/null) || return 0
  if ours "$pid" "$name"; then
    kids=$(ps -o pid= --ppid "$pid" | tr -s ' \n' ' ' || true)
    kill -TERM "$pid"
    end=$(($(date +%s) + grace))
    while ours "$pid" "$name" && [ "$(date +%s)" -lt "$end" ]; do sleep 0.25; done
    if ours "$pid" "$name"; then
      say "$name pid $pid still alive after ${grace} s: SIGKILL"
      kill -KILL "$pid" 2>/dev/null || true
      for kid in $kids; do
        ours "$kid" "$(cat "/proc/$kid/comm" 2>/dev/null)" && kill -KILL "$kid" 2>/dev/null
      done
      sleep 0.5
      # a killed IPC server leaves its shared-memory rings behind
      for kid in $pid $kids; do rm -rf /dev/shm/qb-"$kid"-*; done
    fi
    say "$name pid $pid stopped"
  fi
  rm -f "$RUN/$name.pid"
}

sbd_detach() {
  local dev
  [ -z "${SBD_CREATE:-}" ] || wait "$SBD_CREATE" 2>/dev/null
  dev=$(cat "$RUN/sbd.dev" 2>/dev/null) || return 0
  # only a device still backed by our image is ours to detach
  if losetup --associated "$RUN/sbd.img" | cut -d: -f1 | grep -qxF "$dev"; then
    losetup --detach "$dev" && say "detached $dev"
  fi
  rm -f "$RUN/sbd.dev"
}

cluster_down() {
  # In maintenance mode Pacemaker leaves the resources alone on its way down: a blocked resource
  # or a lost quorum would otherwise hold the shutdown for the whole shutdown-escalation time.
  # The resources are Dummy agents whose state files go with $RUN.
  if [ -s "$RUN/pacemakerd.pid" ] && ours "$(cat "$RUN/pacemakerd.pid")" pacemakerd; then
    crm_attribute --type crm_config --name maintenance-mode --update true >/dev/null 2>&1 || true
  fi
  stop_daemon pacemakerd 60
  stop_daemon corosync 30
  sbd_detach
}
