#!/usr/bin/env bash
# Runs every Google Benchmark binary of BUILD_DIR, then the whole-process scripts of bench/.
set -euo pipefail
build=$1
find "$build" -type f -name '*_bench' -perm -u+x | sort | while read -r bin; do
  echo "== $(basename "$bin")"
  "$bin" --benchmark_min_time=0.2
done
