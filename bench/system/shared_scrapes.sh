#!/usr/bin/env bash
# shared_scrapes.sh BUILD_DIR [SCRAPES]: the exporter's peak RSS above idle for one scrape and for
# SCRAPES (default 100) concurrent scrapes of the deep synthetic cluster (crm_mon prints about
# 19 MB of XML, after a second's wait so that the concurrent scrapes all join its one run), and
# its RSS a second after they are answered. Each figure comes from a fresh process.
# BUILD_DIR is a Release build configured with -DMORVANE_BENCH=ON.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:?usage: bench/system/shared_scrapes.sh BUILD_DIR [SCRAPES]}")
scrapes=${2:-100}
port=${BENCH_PORT:-18996}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/clusters/synthetic_cluster" deep "$work/deep"
echo 1 >"$work/deep/tools/crm_mon.sleep"
printf 'port: %s\nlog:\n  log_path: %s/exporter.log\n  level: info\n' "$port" "$work" >"$work/config.yaml"

cat >"$work/turn.sh" <<'INSIDE'
set -euo pipefail
binary=$1 port=$2 scrapes=$3 work=$4
"$binary" >/dev/null 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
until curl -s -o /dev/null "http://127.0.0.1:$port/healthz"; do sleep 0.01; done
sleep 0.5
rss() { awk -v key="$1" '$1 == key {print $2}' "/proc/$pid/status"; }
idle=$(rss VmRSS:)
curl -s --no-progress-meter --parallel --parallel-immediate --parallel-max "$scrapes" \
  "http://127.0.0.1:$port/metrics?n=[1-$scrapes]" -o "$work/scrape#1"
peak=$(rss VmHWM:)
answered=$(grep -l '^morvane_scrape_success{collector="morvane"} 1' "$work"/scrape* | wc -l)
sleep 1
echo "$scrapes concurrent: $answered answered, $(wc -c <"$work/scrape1") bytes each," \
  "idle RSS $idle kB, peak $((peak - idle)) kB above idle, RSS after $(rss VmRSS:) kB"
rm -f "$work"/scrape*
INSIDE

echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in 1 "$scrapes"; do
  tests/e2e/sandbox.sh --file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml" \
    "$work/deep" -- bash "$work/turn.sh" "$build/morvane_exporter" "$port" "$n" "$work"
done
