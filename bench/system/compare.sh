#!/usr/bin/env bash
# compare.sh BUILD_DIR SCENARIO BINARY... : before/after figures of exporter binaries on one
# scenario (demo, broad or deep), measured in turns so that a busy machine weighs on each alike.
# Each turn starts one binary afresh and reports the CPU time of the exporter itself per scrape
# (over BENCH_SCRAPES scrapes, default 20) and the peak RSS of its first scrape above idle.
# BUILD_DIR provides synthetic_cluster; BENCH_TURNS (default 3) rounds are run. With
# BENCH_OVERHEAD=N each turn also runs scrape_overhead (from BUILD_DIR) for N rounds: the tool
# calls of one scrape run bare, then one scrape, and the medians of both and of their difference.
set -euo pipefail
cd "$(dirname "$0")/../.."
port=${BENCH_PORT:-18993}
# shellcheck source=bench/system/scenario.sh
source bench/system/scenario.sh "$@"

cat >"$work/turn.sh" <<'EOF'
set -euo pipefail
binary=$1 port=$2 scrapes=$3 overhead=$4 build=$5
export SANDBOX_CALLS=$(dirname "$0")/calls.log
"$binary" >/dev/null 2>&1 &
pid=$!
until curl -s -o /dev/null "http://127.0.0.1:$port/healthz"; do sleep 0.01; done
sleep 0.5
idle=$(awk '$1 == "VmRSS:" {print $2}' "/proc/$pid/status")
curl -sf -o /dev/null "http://127.0.0.1:$port/metrics"
peak=$(awk '$1 == "VmHWM:" {print $2}' "/proc/$pid/status")
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
curl -sf -o /dev/null "http://127.0.0.1:$port/metrics?n=[1-$scrapes]"
after=$(cpu)
ticks=$(getconf CLK_TCK)
echo "$(basename "$(dirname "$binary")")/$(basename "$binary"):" \
  "CPU $(( (after - before) * 1000 / ticks / scrapes )) ms per scrape," \
  "idle RSS $idle kB, first scrape peak $((peak - idle)) kB above idle"
if [ "$overhead" -gt 0 ]; then
  : >"$SANDBOX_CALLS"
  curl -sf -o /dev/null "http://127.0.0.1:$port/metrics"
  "$build/bench/system/scrape_overhead" --port "$port" --calls "$SANDBOX_CALLS" \
    --scrapes "$overhead" --warmup 2 --pid "$pid" |
    awk -F= '/^(tools|scrape|overhead)_median_us=/ {printf "%s %.1f ms, ", $1, $2 / 1000}' |
    sed 's/_median_us//g; s/, $/\n/; s/^/  overhead medians: /'
fi
kill -TERM "$pid"
wait "$pid" || true
EOF

echo "$name: load $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "${BENCH_TURNS:-3}"); do
  for binary in "${binaries[@]}"; do
    tests/e2e/sandbox.sh --file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml" "$dir" -- \
      bash "$work/turn.sh" "$binary" "$port" "${BENCH_SCRAPES:-20}" "${BENCH_OVERHEAD:-0}" "$build"
  done
done
