#!/usr/bin/env bash
# instructions.sh BUILD_DIR SCENARIO BINARY... : the instructions that exporter binaries execute
# for one scrape of a scenario (demo, broad or deep), counted by callgrind, so that a change can
# be judged without the VM's minute-to-minute drift in speed. Each binary starts afresh under
# valgrind with collection off; one scrape warms it up, then collection is switched on for one
# more scrape (the exporter's threads only: the tools it runs are not traced). Prints the total
# and, with BENCH_TOP=N (default 25), the N functions of most instructions, inclusive of the
# functions they call; the callgrind files stay in BENCH_KEEP when that names a directory.
# BUILD_DIR provides synthetic_cluster.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v valgrind >/dev/null || { echo "instructions.sh: valgrind is not installed" >&2; exit 1; }
port=${BENCH_PORT:-18994}
# shellcheck source=bench/system/scenario.sh
source bench/system/scenario.sh "$@"

cat >"$work/turn.sh" <<'EOF'
set -euo pipefail
binary=$1 port=$2 out=$3
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
  "$binary" >/dev/null 2>"$out.log" &
pid=$!
until curl -s -o /dev/null "http://127.0.0.1:$port/healthz"; do sleep 0.1; done
curl -sf -o /dev/null --max-time 600 "http://127.0.0.1:$port/metrics"
callgrind_control -i on "$pid" >/dev/null
curl -sf -o /dev/null --max-time 600 "http://127.0.0.1:$port/metrics"
callgrind_control -i off "$pid" >/dev/null
kill -TERM "$pid"
wait "$pid" || true
EOF

echo "$name: load $(cut -d' ' -f1-3 /proc/loadavg)"
i=0
for binary in "${binaries[@]}"; do
  i=$((i + 1))
  out=$work/callgrind.$i.out
  tests/e2e/sandbox.sh --file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml" "$dir" -- \
    bash "$work/turn.sh" "$binary" "$port" "$out"
  total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  echo "$(basename "$(dirname "$binary")")/$(basename "$binary"): $total instructions in one scrape"
  if [ "${BENCH_TOP:-25}" -gt 0 ]; then
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null |
      awk -v top="${BENCH_TOP:-25}" '/^-+$/ {rule++; next} rule >= 3 && NF && ++n <= top'
  fi
  if [ -n "${BENCH_KEEP:-}" ]; then cp "$out" "$BENCH_KEEP/callgrind.$name.$i.out"; fi
done
