#!/usr/bin/env bash
# storm.sh BINARY [SCRAPES] [BYTES]: SCRAPES concurrent scrapes (default 50) while the fake
# crm_mon of tests/scenarios/fault-tools prints BYTES of text lines (default 16 MiB); prints the
# exporter's peak RSS, the wall time and how many times each tool ran.
set -euo pipefail
cd "$(dirname "$0")/../.."
binary=$(realpath "${1:?usage: bench/system/storm.sh BINARY [SCRAPES] [BYTES]}")
scrapes=${2:-50}
bytes=${3:-16777216}
port=${BENCH_PORT:-18995}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'port: %s\nlog:\n  log_path: %s/exporter.log\n  level: info\n' "$port" "$work" >"$work/config.yaml"
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
binary=$1 port=$2 scrapes=$3 bytes=$4 work=$5
"$binary" >/dev/null 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
until curl -s -o /dev/null "http://127.0.0.1:$port/healthz"; do sleep 0.01; done
mkdir -p /run/fault
echo "big $bytes" >/run/fault/crm_mon
: >/run/fault/runs
t0=$(date +%s%N)
curl -s --no-progress-meter --parallel --parallel-immediate --parallel-max "$scrapes" \
  "http://127.0.0.1:$port/metrics?n=[1-$scrapes]" -o "$work/scrape#1"
t1=$(date +%s%N)
answered=$(grep -l '^morvane_scrape_success' "$work"/scrape* | wc -l)
echo "$scrapes concurrent scrapes, crm_mon printing $bytes bytes: $answered answered," \
  "wall $(((t1 - t0) / 1000000)) ms, peak RSS $(awk '$1 == "VmHWM:" {print $2}' "/proc/$pid/status") kB"
echo "tool runs: $(sort /run/fault/runs | uniq -c | awk '{printf "%s %s; ", $2, $1}')"
INSIDE
tests/e2e/sandbox.sh --file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml" \
  tests/scenarios/fault-tools -- bash "$work/inside.sh" "$binary" "$port" "$scrapes" "$bytes" "$work"
