#!/usr/bin/env bash
# system.sh [BUILD_DIR]: whole-process figures of the exporter against fake cluster tools, for
# the demo node and the two synthetic Pacemaker clusters (broad, deep), then the reference row
# of Debian's prometheus-node-exporter measured the same way, and the cost of one tool run
# through platform/exec next to bare posix_spawn in a C program (hyperfine).
# BUILD_DIR is a Release build with -DMORVANE_BENCH=ON (default build-bench). BENCH_QUICK=1 runs
# every part shorter; BENCH_ONLY="broad deep" runs only the named scenarios. Needs root or unprivileged user namespaces (tests/e2e/sandbox.sh), curl,
# wrk, hyperfine and prometheus-node-exporter (bench/deps.sh installs the last two).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-bench}")
quick=${BENCH_QUICK:-0}
port=${BENCH_PORT:-18991}
work=$(mktemp -d)
reference=
cleanup() {
  if [ -n "$reference" ]; then kill "$reference" 2>/dev/null || true; wait "$reference" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
pick() { if [ "$quick" = 1 ]; then echo "$1"; else echo "$2"; fi; }

echo "machine: $(nproc) cores, $(awk '/MemTotal/ {print $2}' /proc/meminfo) kB," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"

# The demo node once its scenario has tools, else the healthy node captured from a real cluster.
demo=tests/scenarios/demo
[ -n "$(ls -A "$demo/tools" 2>/dev/null)" ] || demo=tests/scenarios/healthy
echo "demo scenario: $demo"
"$build/bench/clusters/synthetic_cluster" broad "$work/broad"
"$build/bench/clusters/synthetic_cluster" deep "$work/deep"

printf 'port: %s\nlog:\n  log_path: %s/exporter.log\n  level: info\n' "$port" "$work" >"$work/config.yaml"
for name in ${BENCH_ONLY:-demo broad deep}; do
  dir=$work/$name
  [ "$name" = demo ] && dir=$demo
  tests/e2e/sandbox.sh --file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml" "$dir" -- \
    bash bench/system/inside.sh "$name" "$build" "$work" "$port"
done

[ -z "${BENCH_ONLY:-}" ] || exit 0

# One tool run: the demo's crm_mon fake (a shell script printing its XML) and /bin/true, each
# run many times in one process, through exec::Run and through bare posix_spawn.
runs=$(pick 100 200)
tests/e2e/sandbox.sh "$demo" -- hyperfine -N --style basic --warmup 2 --runs "$(pick 5 10)" \
  --export-json "$work/spawn.json" \
  "$build/bench/system/exec_loop $runs /usr/sbin/crm_mon -X --inactive" \
  "$build/bench/system/spawn_loop $runs /usr/sbin/crm_mon -X --inactive" \
  "$build/bench/system/exec_loop $runs /bin/true" "$build/bench/system/spawn_loop $runs /bin/true" >/dev/null
jq -r --argjson runs "$runs" '.results[] |
  "tool run: \(.command | split(" ")[0] | split("/")[-1]) \(.command | split(" ")[2]):" +
  " median \(.median / $runs * 1e6 | floor) us per run" +
  " (min \(.min / $runs * 1e6 | floor), max \(.max / $runs * 1e6 | floor))"' "$work/spawn.json"

# The reference: Debian's node exporter on this machine, idle and scraped the same way.
if [ -x /usr/bin/prometheus-node-exporter ]; then
  refport=$((port + 1))
  /usr/bin/prometheus-node-exporter --web.listen-address="127.0.0.1:$refport" >"$work/node.log" 2>&1 &
  reference=$!
  until curl -s -o /dev/null "http://127.0.0.1:$refport/"; do sleep 0.05; done
  sleep 1
  echo "node-exporter RSS idle: $(awk '/VmRSS/ {print $2}' "/proc/$reference/status") kB"
  "$build/bench/system/scrape_overhead" --port "$refport" --scrapes "$(pick 20 100)" --warmup 3 --pid "$reference" |
    sed 's/^/node-exporter overhead: /'
  echo "node-exporter RSS after the scrapes: $(awk '/VmRSS/ {print $2}' "/proc/$reference/status") kB"
  kill "$reference"; wait "$reference" || true
  reference=
else
  echo "node-exporter: not installed (bench/deps.sh installs it)"
fi
