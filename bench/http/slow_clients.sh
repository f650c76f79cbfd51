#!/usr/bin/env bash
# Clients that trickle their request head, never read their answers, or never finish their TLS
# handshake, against the exporter on the empty scenario, each case on a fresh process:
#   trickle       2,000 connections sending their head a byte a second, reopened when closed;
#                 default configuration, then max_connections: 100
#   tls-trickle   the same inside TLS after the handshake, default configuration
#   greedy        100 connections pipelining requests and never reading (max_connections: 100,
#                 header_timeout: 10s, idle_timeout: 20s)
#   tls-hello     2,000 TLS handshakes that never finish, held until the server closes them at
#                 header_timeout (30 s): RSS before, while held, and 5 s after the last is closed
# The flood comes from 127.0.0.2 (BENCH_FLOOD_SOURCE; empty: 127.0.0.1 as the probes), as an
# attacker's machine would, and the probes from 127.0.0.1, as a Prometheus server's would.
# During each of the first four, a new client probes /healthz then /metrics every 2.5 s for 45 s
# (18 rounds of two probes, curl with a 5 s limit); the line gives the probes answered with 200 within 1 s, the
# slowest probe, and the most threads and RSS seen.
#   bench/http/slow_clients.sh BINARY [BUILD_DIR]   (BUILD_DIR provides http_slow_clients;
#                                                    default build-bench)
# BENCH_CASES="trickle greedy" runs some cases only.
set -euo pipefail
cd "$(dirname "$0")/../.."
binary=$(realpath "${1:?usage: bench/http/slow_clients.sh BINARY [BUILD_DIR]}")
clients=$(realpath "${2:-build-bench}/bench/http/http_slow_clients")
[ -x "$clients" ] || { echo "slow_clients.sh: $clients is missing: build it first" >&2; exit 1; }
port=${BENCH_PORT:-18996}
cases=${BENCH_CASES:-"trickle trickle-100 tls-trickle greedy tls-hello"}
source=${BENCH_FLOOD_SOURCE-127.0.0.2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both sides hold one descriptor per connection.
ulimit -n 8192

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=node \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.crt" 2>/dev/null
printf 'tls_server_config:\n  cert_file: tls.crt\n  key_file: tls.key\n' >"$work/web.yml"

cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
binary=$1 port=$2 clients=$3 kind=$4 count=$5 scheme=$6 web=$7 work=$8 source=$9
args=()
[ -n "$web" ] && args=(--web.config.file="$web")
"$binary" "${args[@]}" >/dev/null 2>&1 &
pid=$!
flood=
trap 'exec 3>&- 2>/dev/null || true; [ -n "$flood" ] && wait $flood 2>/dev/null || true
      kill -TERM $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
url="$scheme://127.0.0.1:$port"
until curl -sk -o /dev/null "$url/healthz"; do sleep 0.01; done
field() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
rss0=$(field VmRSS) threads0=$(field Threads)
mkfifo "$work/hold"
"$clients" "127.0.0.1:$port" "$count" "$kind" $source <"$work/hold" >"$work/flood.out" &
flood=$!
exec 3>"$work/hold"
until grep -q '^ready' "$work/flood.out"; do sleep 0.1; done
if [ "$kind" = tls-hello ]; then
  sleep 2
  held=$(field VmRSS)
  # The server closes them at header_timeout; wait until the flood saw them all go.
  until grep -q "^open 0 " "$work/flood.out"; do sleep 0.5; done
  sleep 5
  echo "$count unfinished TLS handshakes: RSS $rss0 kB idle, $held kB held, $(field VmRSS) kB 5 s after the server closed them"
  exit 0
fi
sleep 5
answered=0 probes=0 slowest=0 threads=$threads0 rss=$rss0
for _ in $(seq 18); do
  for path in /healthz /metrics; do
    probes=$((probes + 1))
    out=$(curl -sk -o /dev/null --max-time 5 -w '%{http_code} %{time_total}' "$url$path" || true)
    code=${out%% *} time=${out##* }
    [ "$code" = 200 ] && awk -v t="$time" 'BEGIN { exit !(t < 1) }' && answered=$((answered + 1))
    slowest=$(awk -v a="$slowest" -v b="$time" 'BEGIN { print (b > a ? b : a) }')
  done
  threads=$(( $(field Threads) > threads ? $(field Threads) : threads ))
  rss=$(( $(field VmRSS) > rss ? $(field VmRSS) : rss ))
  sleep 2.5
done
echo "$kind x$count: $answered/$probes probes answered within 1 s (slowest ${slowest} s);" \
  "threads $threads0 -> at most $threads; RSS $rss0 -> at most $rss kB;" \
  "$(tail -1 "$work/flood.out")"
INSIDE

# run NAME KIND COUNT YAML [tls]
run() {
  local name=$1 kind=$2 count=$3 yaml=$4 tls=${5:-}
  local files=(--file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config-$name.yaml")
  local scheme=http web=
  printf 'address: 127.0.0.1\nport: %s\nlog:\n  log_path: %s/exporter.log\n  level: info\n%b' \
    "$port" "$work" "$yaml" >"$work/config-$name.yaml"
  if [ -n "$tls" ]; then
    for f in web.yml tls.crt tls.key; do files+=(--file "/etc/tavix-exporter/$f=$work/$f"); done
    scheme=https web=/etc/tavix-exporter/web.yml
  fi
  rm -f "$work/hold"
  printf '%s: ' "$name"
  tests/e2e/sandbox.sh "${files[@]}" empty -- \
    bash "$work/inside.sh" "$binary" "$port" "$clients" "$kind" "$count" "$scheme" "$web" "$work" \
    "$source"
}

echo "$(basename "$binary"), flood from ${source:-127.0.0.1}, load $(cut -d' ' -f1-3 /proc/loadavg)"
for c in $cases; do
  case $c in
    trickle) run trickle trickle 2000 "" ;;
    trickle-100) run trickle-100 trickle 2000 "max_connections: 100\n" ;;
    tls-trickle) run tls-trickle tls-trickle 2000 "" tls ;;
    greedy) run greedy greedy 100 "max_connections: 100\nheader_timeout: 10s\nidle_timeout: 20s\n" ;;
    tls-hello) run tls-hello tls-hello 2000 "" tls ;;
    *) echo "slow_clients.sh: unknown case $c" >&2; exit 2 ;;
  esac
done
