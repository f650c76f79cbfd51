#!/usr/bin/env bash
# What TLS and basic authentication cost, on the demo scenario:
#   - RSS when idle, without a web configuration file and with one (TLS + basic auth), and with
#     one again after 2,000 requests over TLS (keep-alive and new connections), to see growth;
#   - full TLS handshakes per second (openssl s_time, new session each time), with an RSA 2048
#     and an ECDSA P-256 certificate;
#   - the time of one scrape over a keep-alive connection, TLS + basic auth against plain HTTP,
#     in alternating turns (curl, one connection per turn, medians).
#   bench/service/tls.sh [BINARY]     (default: build/morvane_exporter, a Release build)
set -euo pipefail
cd "$(dirname "$0")/../.."
binary=$(realpath "${1:-build/morvane_exporter}")
port=${BENCH_PORT:-18991}
turns=${BENCH_TURNS:-6}
per_turn=${BENCH_SCRAPES:-40}
work=$(mktemp -d)
pid=
trap 'stop; rm -rf "$work"' EXIT

password=bench-password
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=bench-ca \
  -keyout "$work/ca.key" -out "$work/ca.crt" 2>/dev/null
for kind in rsa ec; do
  key=rsa:2048
  [ "$kind" = ec ] && key="ec -pkeyopt ec_paramgen_curve:P-256"
  # shellcheck disable=SC2086
  openssl req -x509 -newkey $key -nodes -days 2 -subj /CN=node -CA "$work/ca.crt" \
    -CAkey "$work/ca.key" -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/$kind.key" -out "$work/$kind.crt" 2>/dev/null
done
hash=$(htpasswd -nbBC 10 bench "$password" | cut -d: -f2)
for kind in rsa ec; do
  printf 'tls_server_config:\n  cert_file: %s.crt\n  key_file: %s.key\nbasic_auth_users:\n  bench: %s\n' \
    "$kind" "$kind" "$hash" >"$work/web-$kind.yml"
done
printf 'address: 127.0.0.1\nport: %s\nlog:\n  log_path: %s/exporter.log\n  level: info\n' \
  "$port" "$work" >"$work/config.yaml"

# start [WEB_CONFIG_KIND]: the exporter on the demo scenario, plain or with web-KIND.yml.
start() {
  local files=(--file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml")
  local args=()
  if [ -n "${1:-}" ]; then
    for f in "web-$1.yml" "$1.crt" "$1.key"; do files+=(--file "/etc/tavix-exporter/$f=$work/$f"); done
    args=(--web.config.file=/etc/tavix-exporter/web-$1.yml)
  fi
  tests/e2e/sandbox.sh "${files[@]}" demo -- "$binary" "${args[@]}" >"$work/stdout" 2>&1 &
  pid=$!
  until curl -s -o /dev/null --cacert "$work/ca.crt" -u "bench:$password" \
    "$([ -n "${1:-}" ] && echo https || echo http)://127.0.0.1:$port/healthz"; do sleep 0.01; done
}
stop() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

start
sleep 1
echo "RSS idle, no web configuration: $(rss_kb) kB"
stop
start rsa
sleep 1
echo "RSS idle, TLS (RSA 2048) + basic auth: $(rss_kb) kB"
for _ in $(seq 10); do
  curl -s -o /dev/null --cacert "$work/ca.crt" -u "bench:$password" "https://127.0.0.1:$port/healthz?[1-100]"
  for _ in $(seq 100); do
    curl -s -o /dev/null --cacert "$work/ca.crt" -u "bench:$password" "https://127.0.0.1:$port/healthz"
  done
done
sleep 1
echo "RSS idle after 1,000 keep-alive and 1,000 new TLS connections' requests: $(rss_kb) kB"

s_time() {
  openssl s_time -connect "127.0.0.1:$port" -new -time 10 -CAfile "$work/ca.crt" 2>/dev/null |
    awk '/connections in .* real seconds/ {printf "%.0f (%s connections in %s s)", $1 / $4, $1, $4}'
}
echo "full handshakes per second, RSA 2048: $(s_time)"
stop
start ec
echo "full handshakes per second, ECDSA P-256: $(s_time)"
stop

# One connection per turn: the first request pays the handshake (and the bcrypt check in the
# first turn), so it is left out.
turn() {  # turn URL CURL_OPTIONS...
  local url=$1
  shift
  local urls=()
  for _ in $(seq $((per_turn + 1))); do urls+=(-o /dev/null "$url"); done
  curl -s "$@" -w '%{time_total}\n' "${urls[@]}" | tail -n +2
}
start rsa
tls_port=$port
: >"$work/tls.times"
: >"$work/plain.times"
plain_pid=
port=$((tls_port + 1))
sed "s/^port: .*/port: $port/" "$work/config.yaml" >"$work/config-plain.yaml"
tests/e2e/sandbox.sh --file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config-plain.yaml" demo -- \
  "$binary" >"$work/stdout-plain" 2>&1 &
plain_pid=$!
until curl -s -o /dev/null "http://127.0.0.1:$port/healthz"; do sleep 0.01; done
for _ in $(seq "$turns"); do
  turn "http://127.0.0.1:$port/metrics" >>"$work/plain.times"
  turn "https://127.0.0.1:$tls_port/metrics" --cacert "$work/ca.crt" -u "bench:$password" >>"$work/tls.times"
done
kill -TERM "$plain_pid"
wait "$plain_pid" || true
plain=$(median <"$work/plain.times")
tls=$(median <"$work/tls.times")
echo "keep-alive scrape of the demo, median of $((turns * per_turn)): plain ${plain}s, TLS + basic auth ${tls}s" \
  "($(awk -v a="$plain" -v b="$tls" 'BEGIN {printf "%+.1f%%", (b - a) / a * 100}'))"
