#!/usr/bin/env bash
# Whole-process figures of the exporter on a node without cluster tools (the "empty" scenario):
# start-up time from exec to the first answered request (median of 20), RSS when idle and after ~10,000 scrapes,
# and requests per second on the metrics path with 1 and 16 keep-alive clients (wrk, loopback).
#   bench/service/service.sh [BINARY]     (default: build/morvane_exporter, a Release build)
set -euo pipefail
cd "$(dirname "$0")/../.."
binary=$(realpath "${1:-build/morvane_exporter}")
port=${BENCH_PORT:-18990}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'port: %s\nlog:\n  log_path: %s/exporter.log\n  level: info\n' "$port" "$work" >"$work/config.yaml"
sandbox=(tests/e2e/sandbox.sh --file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml" empty --)

# The clock starts inside the sandbox, right before the exporter is executed.
start() {
  "${sandbox[@]}" bash -c 'date +%s%N >"$0/t0"; exec "$1"' "$work" "$binary" \
    >"$work/stdout" 2>"$work/stderr" &
  pid=$!
}
wait_listening() {
  until curl -s -o /dev/null "http://127.0.0.1:$port/healthz"; do sleep 0.005; done
}
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }

# Start-up: from the exec to the first answered request.
times=()
for _ in $(seq 20); do
  rm -f "$work/t0"
  start
  wait_listening
  t1=$(date +%s%N)
  t0=$(cat "$work/t0")
  times+=($(( (t1 - t0) / 1000 )))
  kill -TERM "$pid"; wait "$pid" || true
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 10p)
echo "start-up to the first answered request: median ${median} us over 20 runs"

start
wait_listening
sleep 0.5
echo "RSS idle: $(rss_kb) kB"
if command -v wrk >/dev/null; then
  for clients in 1 16; do
    rps=$(wrk -t "$(( clients < 2 ? 1 : 2 ))" -c "$clients" -d 5s "http://127.0.0.1:$port/metrics" |
      awk '/Requests\/sec/ {print $2}')
    echo "metrics path, $clients keep-alive clients: $rps requests/s"
  done
fi
n=0
while [ $n -lt 10000 ]; do
  curl -s -o /dev/null "http://127.0.0.1:$port/metrics?[1-100]"
  n=$((n + 100))
done
echo "RSS after the wrk runs and 10,000 more scrapes: $(rss_kb) kB"
