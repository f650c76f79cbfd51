#!/usr/bin/env bash
# bench.sh BUILD_DIR: every benchmark of the project, on a Release build made with
# -DMORVANE_BENCH=ON (`make bench` makes it): the Google Benchmark binaries of BUILD_DIR, then
# the whole-process figures (bench/http/rps.sh: the bare HTTP server; bench/service/service.sh:
# start-up, idle server; bench/service/tls.sh: what TLS and basic auth cost; bench/system/:
# overhead over the tools, memory, concurrency, exec cost, the node-exporter reference row).
# BENCH_QUICK=1 shortens every part (a few minutes instead of about a quarter of an hour).
# Figures are written down in bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?usage: scripts/bench.sh BUILD_DIR}")
quick=${BENCH_QUICK:-0}
bash bench/deps.sh

min_time=$([ "$quick" = 1 ] && echo 0.05 || echo 0.5)
find "$build" -type f -name '*_bench' -perm -u+x | sort | while read -r bin; do
  echo "== $(basename "$bin")"
  "$bin" --benchmark_min_time="$min_time"
done
echo "== http"
bash bench/http/rps.sh "$build"
echo "== service"
bash bench/service/service.sh "$build/morvane_exporter"
echo "== tls"
bash bench/service/tls.sh "$build/morvane_exporter"
echo "== system"
bash bench/system/system.sh "$build"
