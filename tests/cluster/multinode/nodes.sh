# shellcheck shell=bash
# nodes.sh - sourced by multinode/run.sh: three Corosync + Pacemaker nodes on this one machine,
# each in network, mount, UTS and PID namespaces of its own, running from the root $ROOT (/ for
# the machine's packages, or a Debian 13 root).
#
# Each node is held by a process that is PID 1 of the node's PID namespace: killing it ends every
# process of the node, and with them the node's network namespace and mounts. In its mount
# namespace the node has its own /etc/corosync, /var/lib/pacemaker, /var/lib/corosync and logs
# (directories of $RUN/nodeN), a private /run and /dev/shm, the test's fence agent added to
# /usr/sbin, and $RUN/share (the exporter and its sandbox script) at /opt.
#
# The network: a switch namespace (held the same way) with two bridges, one per Corosync link;
# every node has one veth on each, with an address of 169.254.{101,102}.0/24 (link-local, never
# routed, and inside these namespaces only). Cutting a link takes the node's port on that bridge
# down.
#
# Fencing: the agent asks, through $RUN/fence, to have a node killed; fence_watcher (run by the
# test) kills the target's holder and answers. A file "refuse" there makes the agent fail.

NODES="1 2 3"
SUBNETS=(169.254.101 169.254.102)

holder() { cat "$RUN/$1.holder"; }

# in_node I COMMAND...: runs COMMAND in node I, as one of its own processes.
in_node() {
  local i=$1
  shift
  nsenter -t "$(holder "node$i")" -n -m -u -p -r -w -- "$@"
}

# spawn_holder NAME UNSHARE_FLAGS SCRIPT ARGS...: a process that holds new namespaces; its pid is
# written to $RUN/NAME.holder once it is PID 1 of its PID namespace and has run SCRIPT.
spawn_holder() {
  local name=$1 flags=$2 script=$3 launcher pid=""
  shift 3
  # shellcheck disable=SC2086 # the flags are words
  (cd / && MORVANE_CLUSTER_RUN=$RUN exec setsid unshare $flags --propagation private -- bash -c "$script" "$name" "$@") \
    </dev/null >"$RUN/log/$name.out" 2>&1 &
  launcher=$!
  # the holder is unshare's child, once it has become sleep (after its mounts)
  for _ in $(seq 120); do
    pid=$(pgrep -P "$launcher" -x sleep || true)
    [ -n "$pid" ] && break
    kill -0 "$launcher" 2>/dev/null || die "$name did not start: $(cat "$RUN/log/$name.out")"
    sleep 0.1
  done
  [ -n "$pid" ] || die "$name did not start within 12 s"
  echo "$pid" >"$RUN/$name.holder"
  # what the clean-up looks for: nothing may live on in these namespaces
  readlink "/proc/$pid/ns/${NAMESPACE_OF_HOLDER:-pid}" >>"$RUN/namespaces"
}

# What a node's holder does in its new namespaces, before it waits: the mounts, the host name.
# $RUN is reached through /mnt until /run is the node's own.
# shellcheck disable=SC2016 # expanded by the holder's shell
NODE_HOLDER='set -e
name=$0 root=$1 run=$2
mount --bind "$run" "$root/mnt"
if [ "$root" != / ]; then
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
fi
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
mount -t tmpfs -o mode=0755 run "$root/run"
mkdir "$root/run/morvane-fence"
mount --bind "$root/mnt/fence" "$root/run/morvane-fence"
for d in etc/corosync var/lib/pacemaker var/lib/corosync var/log/pacemaker var/log/corosync; do
  mount --bind "$root/mnt/$name/$d" "$root/$d"
done
mount -t overlay agents -o "lowerdir=$root/mnt/agents:$root/usr/sbin" "$root/usr/sbin"
mount --bind "$root/mnt/share" "$root/opt"
umount "$root/mnt"
hostname "$name"
cd "$root"
exec chroot . sleep infinity'

start_node() {
  local i=$1 d
  for d in etc/corosync var/lib/pacemaker/cib var/lib/pacemaker/pengine var/lib/pacemaker/blackbox \
    var/lib/pacemaker/cores var/lib/corosync var/log/pacemaker var/log/corosync; do
    mkdir -p "$RUN/node$i/$d"
  done
  spawn_holder "node$i" "-n -m -u -p -f" "$NODE_HOLDER" "$ROOT" "$RUN"
}

# The switch: two bridges in a network namespace of their own.
start_switch() {
  NAMESPACE_OF_HOLDER=net spawn_holder switch "-n -f" 'exec sleep infinity'
  local b
  for b in 0 1; do
    nsenter -t "$(holder switch)" -n ip link add "br$b" type bridge
    nsenter -t "$(holder switch)" -n ip link set "br$b" up
  done
}

# wire I: node I's two links, one on each bridge.
wire() {
  local i=$1 b switch node
  switch=$(holder switch)
  node=$(holder "node$i")
  for b in 0 1; do
    ip link add "n${i}l$b" netns "$switch" type veth peer name "eth$b" netns "$node"
    nsenter -t "$switch" -n ip link set "n${i}l$b" master "br$b" up
    nsenter -t "$node" -n ip addr add "${SUBNETS[b]}.$i/24" dev "eth$b"
    nsenter -t "$node" -n ip link set "eth$b" up
  done
  nsenter -t "$node" -n ip link set lo up
}

# cut I LINK / heal I LINK: node I's port on that link's bridge goes down / up.
cut() { nsenter -t "$(holder switch)" -n ip link set "n$1l$2" down; }
heal() { nsenter -t "$(holder switch)" -n ip link set "n$1l$2" up; }

corosync_conf() {
  local i
  cat <<EOF
totem {
	version: 2
	cluster_name: morvane-three
	transport: knet
	crypto_cipher: none
	crypto_hash: none
	token: 3000
	interface {
		linknumber: 0
	}
	interface {
		linknumber: 1
	}
}
logging {
	to_stderr: yes
	to_logfile: yes
	logfile: /var/log/corosync/corosync.log
	to_syslog: no
	timestamp: on
}
quorum {
	provider: corosync_votequorum
}
nodelist {
EOF
  for i in $NODES; do
    printf '\tnode {\n\t\tname: node%s\n\t\tnodeid: %s\n\t\tring0_addr: %s.%s\n\t\tring1_addr: %s.%s\n\t}\n' \
      "$i" "$i" "${SUBNETS[0]}" "$i" "${SUBNETS[1]}" "$i"
  done
  echo "}"
}

# The same CIB on every node, made in node 1 with its own tools: the resources and constraints of
# cib/, real fencing, and a DC elected within seconds. Nodes never seen yet are not fenced at start
# (startup-fencing), so a node that starts late is not killed before it joins.
seed_cib() {
  local cib=/var/lib/pacemaker/cib/cib.xml i
  # shellcheck disable=SC2016 # expanded by the node's shell
  in_node 1 sh -ec 'cib=$1
    cibadmin --empty >"$cib"
    export CIB_file="$cib"
    cibadmin --replace --scope resources --xml-text "$2"
    cibadmin --replace --scope constraints --xml-text "$3"
    for option in dc-deadtime=5s stonith-enabled=true startup-fencing=false; do
      crm_attribute --type crm_config --name "${option%=*}" --update "${option#*=}" >/dev/null
    done' sh "$cib" "$(cat "$HERE/cib/resources.xml")" "$(cat "$HERE/cib/constraints.xml")" ||
    die "could not write the CIB"
  for i in 2 3; do cp "$RUN/node1$cib" "$RUN/node$i$cib"; done
}

start_daemons() {
  local i=$1
  corosync_conf >"$RUN/node$i/etc/corosync/corosync.conf"
  in_node "$i" sh -c 'chown -R hacluster:haclient /var/lib/pacemaker /var/log/pacemaker &&
    chmod 600 /var/lib/pacemaker/cib/cib.xml'
  in_node "$i" sh -c 'exec corosync -f >/var/log/corosync/out 2>&1' </dev/null >/dev/null 2>&1 &
  waitfor 30 in_node "$i" corosync-cfgtool -s || die "corosync of node$i did not answer within 30 s"
  in_node "$i" sh -c 'PCMK_logfile=/var/log/pacemaker/pacemaker.log exec pacemakerd >/var/log/pacemaker/out 2>&1' \
    </dev/null >/dev/null 2>&1 &
}

# fence_watcher: kills the nodes that the fence agent asks for, and answers each request.
fence_watcher() {
  local request target
  while sleep 0.2; do
    for request in "$RUN"/fence/request.*; do
      case "$request" in *.done | *.tmp | *\*) continue ;; esac
      target=$(cat "$request")
      if [ -s "$RUN/$target.holder" ]; then
        kill -KILL "$(holder "$target")" 2>/dev/null || true
        echo "$(date +%s) $target" >>"$RUN/fence/killed"
      fi
      touch "$request.done"
      rm -f "$request"
    done
  done
}

cluster_up() {
  local i
  mkdir -p "$RUN/log" "$RUN/fence" "$RUN/agents" "$RUN/share"
  cp "$HERE/fence_morvane" "$RUN/agents/"
  start_switch
  for i in $NODES; do
    start_node "$i"
    wire "$i"
  done
  say "nodes and links up ($(for i in $NODES; do printf 'node%s pid %s ' "$i" "$(holder "node$i")"; done))"
  seed_cib
  fence_watcher </dev/null >/dev/null 2>&1 &
  echo $! >"$RUN/watcher.pid"
  for i in $NODES; do start_daemons "$i"; done
}

# Every process of the cluster ends with its holder; the watcher is a child of the test.
cluster_down() {
  local name pid
  if [ -s "$RUN/watcher.pid" ]; then kill "$(cat "$RUN/watcher.pid")" 2>/dev/null || true; fi
  for name in node1 node2 node3 switch; do
    pid=$(cat "$RUN/$name.holder" 2>/dev/null) || continue
    ours "$pid" sleep && kill -KILL "$pid"
    rm -f "$RUN/$name.holder"
  done
}
