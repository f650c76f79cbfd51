#!/usr/bin/env bash
# demo.sh BINARY
#
# Runs the exporter BINARY against a simulated node "alpha" of a two-node cluster (the "demo"
# scenario: Pacemaker, Corosync, DRBD and SBD) on http://127.0.0.1:8080 until Ctrl-C. The real
# machine is left untouched: the sandbox shows the scenario's tools and files in a private mount
# namespace. The log file goes to build/ beside the binary's usual place, so it outlives the run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:?usage: demo.sh BINARY}
[ -x "$binary" ] || { echo "demo: no exporter binary at $binary (run make build first)" >&2; exit 1; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
scenario=$root/tests/scenarios/demo
url=http://127.0.0.1:8080

if [ "$(id -u)" -ne 0 ] && ! unshare --user --map-root-user --mount true 2>/dev/null; then
  fix="run it as root (sudo make demo)"
  if [ "$(cat /proc/sys/kernel/unprivileged_userns_clone 2>/dev/null)" = 0 ]; then
    fix+=", or allow them with: sudo sysctl kernel.unprivileged_userns_clone=1"
  elif [ "$(cat /proc/sys/user/max_user_namespaces 2>/dev/null)" = 0 ]; then
    fix+=", or allow them with: sudo sysctl user.max_user_namespaces=15000"
  elif [ "$(cat /proc/sys/kernel/apparmor_restrict_unprivileged_userns 2>/dev/null)" = 1 ]; then
    fix+=", or allow them with: sudo sysctl kernel.apparmor_restrict_unprivileged_userns=0"
  else
    fix+=", or allow them (on Debian: sudo sysctl kernel.unprivileged_userns_clone=1)"
  fi
  echo "demo: cannot simulate the cluster: not root, and this kernel refuses unprivileged user" \
       "namespaces, which the sandbox needs to show fake cluster tools without touching the" \
       "machine; $fix." >&2
  exit 1
fi

build=$root/build
mkdir -p "$build"
log=$build/morvane-exporter-demo.log
config=$build/morvane-exporter-demo.yaml
# The scenario's configuration with the log moved out of the sandbox's throw-away /var/log.
sed "s|^\([[:space:]]*log_path:\).*|\1 $log|" \
  "$scenario/etc/tavix-exporter/morvane-exporter.yaml" >"$config"

# Something else on the port makes the exporter fail (its error is shown below); its answers must
# not pass for the demo's.
port_in_use=false
if (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; then port_in_use=true; fi

# The exporter runs in the background so that an interrupt of this script (Ctrl-C, or a SIGINT
# sent to it alone) reaches the exporter, which then stops cleanly; a second SIGINT it ignores.
(trap - INT TERM; exec "$root/tests/e2e/sandbox.sh" \
  --file "/etc/tavix-exporter/morvane-exporter.yaml=$config" "$scenario" -- "$binary") </dev/null &
pid=$!
trap 'kill -INT "$pid" 2>/dev/null || true' INT
trap 'kill -TERM "$pid" 2>/dev/null || true' TERM

# Tell where to look once the exporter answers (or say why it did not start).
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null && ! $port_in_use || break
  if curl -fsS -o /dev/null --max-time 1 "$url/healthz" 2>/dev/null; then
    cat <<EOF

  morvane_exporter demo: node "alpha" of the two-node cluster "demo"
    landing page   $url/
    metrics        $url/metrics
    health         $url/healthz
    log file       $log

  Press Ctrl-C to stop.

EOF
    break
  fi
  sleep 0.1
done

# wait returns early when a trapped signal arrives, while the exporter is still stopping
while kill -0 "$pid" 2>/dev/null; do wait "$pid" || true; done
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  printf '\ndemo: the exporter ended with status %s; the end of its log (%s):\n' "$status" "$log" >&2
  tail -n 5 "$log" >&2 2>/dev/null || true
  exit "$status"
fi
printf "\ndemo: the exporter stopped cleanly.\n"
