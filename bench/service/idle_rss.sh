#!/usr/bin/env bash
# Idle RSS of the static release binary beside the dynamic build and Debian's
# prometheus-node-exporter, side by side in one run, in turns (the machine's load drifts):
# each exporter starts, answers one scrape of its metrics (BENCH_PROBE=/healthz: a health check
# only), and after a second idle its VmRSS is read. Both builds of ours run the demo scenario,
# plain and with a TLS listener (web configuration with an ECDSA P-256 certificate);
# node_exporter runs with its default collectors.
#   bench/service/idle_rss.sh [BUILD]     (default: build, after `make release`)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
port=${BENCH_PORT:-18992}
# What each exporter answers before it is measured: /metrics (one scrape) or, e.g., /healthz.
probe=${BENCH_PROBE:-/metrics}
bash bench/deps.sh

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=node \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/node.key" -out "$work/node.crt" 2>/dev/null
printf 'tls_server_config:\n  cert_file: node.crt\n  key_file: node.key\n' >"$work/web.yml"
printf 'address: 127.0.0.1\nport: %s\nlog:\n  log_path: %s/exporter.log\n  level: info\n' \
  "$port" "$work" >"$work/config.yaml"

# measure BINARY [tls] (one of our builds on the demo scenario) or measure node (node_exporter):
# starts it, waits for its answer on the probe path and a second idle, prints its VmRSS in kB,
# stops it.
measure() {
  local scheme=http args=()
  if [ "$1" = node ]; then
    /usr/bin/prometheus-node-exporter --web.listen-address="127.0.0.1:$port" >"$work/out" 2>&1 &
  else
    local files=(--file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml")
    if [ "${2:-}" = tls ]; then
      scheme=https
      for f in web.yml node.crt node.key; do files+=(--file "/etc/tavix-exporter/$f=$work/$f"); done
      args=(--web.config.file=/etc/tavix-exporter/web.yml)
    fi
    tests/e2e/sandbox.sh "${files[@]}" demo -- "$1" "${args[@]}" >"$work/out" 2>&1 &
  fi
  pid=$!
  while ! curl -s -o /dev/null --cacert "$work/node.crt" "$scheme://127.0.0.1:$port$probe"; do
    if ! kill -0 "$pid" 2>/dev/null; then cat "$work/out" >&2; exit 1; fi
    sleep 0.05
  done
  sleep 1
  grep '^VmRSS:' "/proc/$pid/status" | tr -dc 0-9
  echo
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

echo "turn static static+tls dynamic dynamic+tls node_exporter (idle VmRSS, kB)"
for turn in $(seq "${BENCH_TURNS:-3}"); do
  s=$(measure "$build/static/morvane_exporter")
  st=$(measure "$build/static/morvane_exporter" tls)
  d=$(measure "$build/morvane_exporter")
  dt=$(measure "$build/morvane_exporter" tls)
  n=$(measure node)
  echo "$turn $s $st $d $dt $n" |
    awk '{printf "%s %s %s %s %s %s  static/node_exporter %.3f, TLS extra static %+.2f MB, dynamic %+.2f MB\n",
          $1, $2, $3, $4, $5, $6, $2 / $6, ($3 - $2) / 1024, ($5 - $4) / 1024}'
done
